#pragma once
// Candidates -> the frames the transition check may read for them, so that
// the decode keeps them at hand.
#include <vector>

#include "records/curve_point.h"
#include "records/shot_record.h"

// 0-based positions in ascending order: samples over each examined
// candidate's window (and the line windows past it), boundary features at
// the ends of the window and of every line window that may replace it.
struct TransitionReads {
  std::vector<int> samplePositions;
  std::vector<int> boundaryPositions;
};
TransitionReads transitionReads(const std::vector<CurvePoint>& curve,
                                const std::vector<ShotRecord>& abruptShots, int frameCount);

// The same for one window from first to last (positions); strong: the
// candidate may get the line-structure test.
TransitionReads windowReads(int first, int last, bool strong);
