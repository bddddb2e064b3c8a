#pragma once
// A curve entry + the abrupt cuts -> whether the transition check looks at
// it: only a candidate strong enough, away from every abrupt cut, with a window.
#include <vector>

#include "records/curve_point.h"
#include "records/shot_record.h"
#include "records/transition_verdict.h"

namespace shotscene_internal {

// A candidate is looked at from this score on.
constexpr double kCandidateScore = 0.3;
// A candidate closer than this many frames to an abrupt shot end is left to
// the cut.
constexpr int kCutDistance = 12;

// kExamined when the check looks at the entry at curveIndex; else why not
// (kNoCandidate or kBesideAbruptCut).
TransitionVerdict admitCandidate(const CurvePoint& point, int curveIndex,
                                 const std::vector<ShotRecord>& abruptShots);

bool isExaminedCandidate(const CurvePoint& point, int curveIndex, const std::vector<ShotRecord>& abruptShots);

}  // namespace shotscene_internal
