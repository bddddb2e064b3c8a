#include "shots/boundary_prediction.h"

#include <algorithm>

#include "shots/similarity_curve.h"

namespace shotscene_internal {

namespace {

// How often, and over how many pairs, the curve so far is judged.
constexpr int kPredictionEvery = 32;
constexpr int kPredictionReach = 480;

}  // namespace

std::vector<LikelyTransition> likelyTransitions(const std::vector<PairScores>& pairs, int firstPair,
                                                int endPair) {
  std::vector<LikelyTransition> found;
  firstPair = std::max(0, firstPair);
  endPair = std::min(endPair, static_cast<int>(pairs.size()));
  if (endPair - firstPair < 2 * kGroupReach + 2) return found;
  const std::vector<PairScores> stretch(pairs.begin() + firstPair, pairs.begin() + endPair);
  const int entries = static_cast<int>(stretch.size());
  const std::vector<CurvePoint> curve = analyzeSimilarityCurve(stretch, entries + 1);
  // Any strong minimum may start the group that the scan over the whole curve
  // forms, so each one's group is taken as well as the stretch's own candidates.
  for (int i = kGroupReach; i < entries - kGroupReach - 1; ++i) {
    if (curve[i].transitionScore > 0) {
      found.push_back({firstPair + static_cast<int>(curve[i].transitionStart),
                       firstPair + static_cast<int>(curve[i].transitionEnd), firstPair + i});
    }
    if (!isStrongMinimum(curve[i])) continue;
    const MinimaGroup group = groupAroundMinimum(curve, i);
    found.push_back({firstPair + static_cast<int>(curve[group.lowest].leftBound),
                     firstPair + static_cast<int>(curve[group.highest].rightBound),
                     firstPair + group.centre});
  }
  return found;
}

void TransitionForecast::followPairs(const std::vector<PairScores>& pairs, const std::vector<int>&) {
  const int pairsKnown = static_cast<int>(pairs.size());
  if (pairsKnown - judgedPairs_ < kPredictionEvery) return;
  for (const LikelyTransition& t : likelyTransitions(pairs, pairsKnown - kPredictionReach, pairsKnown)) {
    // A transition stays in reach for several rounds and is found in each.
    if (seen_.emplace(t.firstPosition, t.lastPosition, t.centre).second) found_.push_back(t);
  }
  judgedPairs_ = pairsKnown;
  ++rounds_;
}

}  // namespace shotscene_internal
