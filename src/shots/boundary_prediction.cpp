#include "shots/boundary_prediction.h"

#include <algorithm>
#include <cmath>

#include "shots/similarity_curve.h"

namespace {

// The grouping and window rules of the curve analysis and the transition check.
constexpr double kStrongMinimum = 0.15;
constexpr double kGroupedMinimum = 0.05;
constexpr int kGroupReach = 13;
constexpr int kLineStep = 10;
constexpr int kLineLength = 20;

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
    if (!(curve[i].minimumDepth > kStrongMinimum)) continue;
    int lowest = i;
    int highest = i;
    for (int j = i - kGroupReach; j <= i + kGroupReach; ++j) {
      if (curve[j].minimumDepth > kGroupedMinimum) {
        lowest = std::min(lowest, j);
        highest = std::max(highest, j);
      }
    }
    const int centre = static_cast<int>(std::ceil((lowest + highest) * 0.5));
    found.push_back({firstPair + static_cast<int>(curve[lowest].leftBound),
                     firstPair + static_cast<int>(curve[highest].rightBound), firstPair + centre});
  }
  return found;
}

std::vector<int> likelyBoundaryPositions(const LikelyTransition& transition) {
  std::vector<int> positions = {transition.firstPosition, transition.lastPosition};
  for (int window = transition.firstPosition; window < transition.lastPosition; window += kLineStep) {
    positions.push_back(window);
    positions.push_back(window + kLineLength);
  }
  return positions;
}

int likelySampleEnd(const LikelyTransition& transition) {
  return std::max(transition.firstPosition, transition.lastPosition) + kLineLength;
}
