#pragma once
// Abrupt shot ends + confirmed gradual transitions -> the final shots,
// tiling frames 1..N, each with three quarter-point keyframes.
#include <vector>

#include "records/shot_record.h"
#include "shots/similarity_curve.h"

namespace shotscene_internal {

// A gradual transition within this many frames of an earlier shot end is
// dropped.
constexpr int kMinimumCutDistance = 12;  // frames

// Reads lastFrame of the abrupt shots and transitionScore of the curve.
std::vector<ShotRecord> assembleShotList(const std::vector<ShotRecord>& abruptShots,
                                         const std::vector<CurvePoint>& curve, int frameCount);

// firstFrame + q, + 2q, + 3q with q = (lastFrame - firstFrame) / 4.
void setQuarterKeyframes(ShotRecord& shot);

// Every shot some of these shot ends (ascending, the first the end before
// the stretch) may leave: from each end + 1 to every later end, with its
// keyframes.
std::vector<ShotRecord> shotsBetweenEnds(const std::vector<int>& ends);

// The last frame (1-based) of the shot that a confirmed transition centred
// on curve entry curveIndex ends.
int gradualShotEnd(int curveIndex);

}  // namespace shotscene_internal
