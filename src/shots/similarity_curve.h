#pragma once
// Pair scores -> smoothed similarity curve, its local minima and the
// gradual-transition candidates grouped from them.
#include <vector>

#include "records/curve_point.h"
#include "records/pair_scores.h"

namespace shotscene_internal {

// One entry per pair (frameCount - 1 of them): smoothing, then the two steps below.
std::vector<CurvePoint> analyzeSimilarityCurve(const std::vector<PairScores>& pairs, int frameCount);

// From smoothedSimilarity: slope, and at each strict local minimum its bounds
// (tops of the descent and of the rise) and depth.
void findCurveMinima(std::vector<CurvePoint>& curve);

// Entries on either side of a strong minimum whose minima join its group.
constexpr int kGroupReach = 13;

// From minimumDepth and the bounds: one candidate per strong minimum, grouping
// the weaker minima within kGroupReach entries; the score sits at the group's centre.
void groupTransitionCandidates(std::vector<CurvePoint>& curve);

// The group a candidate scan starting at entry i forms, when i is a strong
// minimum (i at least 13 entries from either end).
struct MinimaGroup {
  int lowest;
  int highest;
  int centre;        // upper middle of lowest and highest
  float depthSum;
};
bool isStrongMinimum(const CurvePoint& point);
MinimaGroup groupAroundMinimum(const std::vector<CurvePoint>& curve, int i);

}  // namespace shotscene_internal
