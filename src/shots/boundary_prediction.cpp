#include "shots/boundary_prediction.h"

#include <algorithm>

#include "shots/similarity_curve.h"

namespace {

// The grouping and window rules of the curve analysis and the transition check.
constexpr double kStrongMinimum = 0.15;
constexpr double kGroupedMinimum = 0.05;
constexpr int kGroupReach = 13;
constexpr int kLineStep = 10;
constexpr int kLineLength = 20;

void mark(std::vector<std::uint8_t>& keep, int position) {
  if (position < 0) return;
  if (keep.size() <= static_cast<std::size_t>(position)) keep.resize(static_cast<std::size_t>(position) + 1, 0);
  keep[position] = 1;
}

// Both ends of the window and of every line window that may replace it.
void markWindow(std::vector<std::uint8_t>& keep, int first, int last) {
  mark(keep, first);
  mark(keep, last);
  for (int window = first; window < last; window += kLineStep) {
    mark(keep, window);
    mark(keep, window + kLineLength);
  }
}

}  // namespace

void markLikelyBoundaries(const std::vector<PairScores>& pairs, int firstPair, int endPair,
                          std::vector<std::uint8_t>& keep) {
  firstPair = std::max(0, firstPair);
  endPair = std::min(endPair, static_cast<int>(pairs.size()));
  if (endPair - firstPair < 2 * kGroupReach + 2) return;
  const std::vector<PairScores> stretch(pairs.begin() + firstPair, pairs.begin() + endPair);
  const int entries = static_cast<int>(stretch.size());
  const std::vector<CurvePoint> curve = analyzeSimilarityCurve(stretch, entries + 1);
  // Any strong minimum may start the group that the scan over the whole curve
  // forms, so each one's group is marked.
  for (int i = kGroupReach; i < entries - kGroupReach - 1; ++i) {
    if (curve[i].transitionScore > 0) {
      markWindow(keep, firstPair + static_cast<int>(curve[i].transitionStart),
                 firstPair + static_cast<int>(curve[i].transitionEnd));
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
    markWindow(keep, firstPair + static_cast<int>(curve[lowest].leftBound),
               firstPair + static_cast<int>(curve[highest].rightBound));
  }
}
