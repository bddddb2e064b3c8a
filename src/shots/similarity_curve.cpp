/*
 * Averages the pair similarities over a sliding window, finds the dips of the averaged curve and
 * gathers neighbouring dips into transition candidates. The steps share one vector of curve points
 * and read fields that an earlier step filled, so they must run in that order. Curve entry i
 * belongs to pair i, and a candidate is a transitionScore written at the centre entry of its
 * group.
 */
#include "shots/similarity_curve.h"

#include <algorithm>
#include <cmath>

namespace shotscene_internal {

namespace {

constexpr int kHalfWindow = 5;  // smoothing over 11 pairs
constexpr double kStrongMinimum = 0.15;
constexpr double kGroupedMinimum = 0.05;

// pairs must hold at least as many entries as the curve. With 8 entries the second loop overrides
// the first: 0 to 2 stay 0, 3 to 7 become 1. Averaging starts at 11 entries, where only entry 5
// has a full window.
void smooth(const std::vector<PairScores>& pairs, std::vector<CurvePoint>& curve) {
  const int entries = static_cast<int>(curve.size());
  // The ends have no full window and get fixed values; on short videos the
  // two fixed ranges overlap and are clipped to the curve.
  for (int i = 0; i < std::min(kHalfWindow, entries); ++i) curve[i].smoothedSimilarity = 0;
  for (int i = std::max(0, entries - kHalfWindow); i < entries; ++i) curve[i].smoothedSimilarity = 1.0f;
  const int lastAveraged = entries - 1 - kHalfWindow;  // its window ends at the last pair
  for (int i = kHalfWindow; i <= lastAveraged; ++i) {
    float sum = 0;
    for (int k = i - kHalfWindow; k <= i + kHalfWindow; ++k) sum += pairs[k].similarity;
    curve[i].smoothedSimilarity = sum / 11;
  }
}

}  // namespace

void findCurveMinima(std::vector<CurvePoint>& curve) {
  const int entries = static_cast<int>(curve.size());
  for (int i = 1; i < entries; ++i) {
    curve[i].slope = curve[i].smoothedSimilarity - curve[i - 1].smoothedSimilarity;
  }
  // The bounds carry over from one minimum to the next when a search finds nothing.
  int left = 1;
  int right = 1;
  for (int i = 1; i + 1 < entries; ++i) {
    // Smoothed values 0.8, 0.9, 0.6, 0.4, 0.7, 0.6 at entries 3 to 8 dip at 6: left is 4, right is
    // 7 and the depth 0.3 + 0.5 = 0.8. A flat bottom has no rise directly after the fall and is
    // passed over.
    if (!(curve[i].slope < 0 && curve[i + 1].slope > 0)) continue;
    for (int j = i - 1; j >= 1; --j) {
      if (curve[j].slope >= 0) {
        left = j;
        break;
      }
    }
    for (int j = i + 1; j < entries; ++j) {
      if (curve[j].slope < 0) {
        right = j - 1;
        break;
      }
    }
    const float bottom = curve[i].smoothedSimilarity;
    const float riseRight = bottom - curve[right].smoothedSimilarity;
    const float riseLeft = bottom - curve[left].smoothedSimilarity;
    curve[i].minimumDepth = std::fabs(riseRight) + std::fabs(riseLeft);
    curve[i].leftBound = static_cast<float>(left);
    curve[i].rightBound = static_cast<float>(right);
  }
}

void groupTransitionCandidates(std::vector<CurvePoint>& curve) {
  const int entries = static_cast<int>(curve.size());
  const int frameCount = entries + 1;
  int i = kGroupReach;
  // The last i is entries - 14, which keeps the group's reach of 13 inside the curve; fewer than
  // 28 frames give no candidate.
  while (i < frameCount - 14) {
    if (!isStrongMinimum(curve[i])) {
      ++i;
      continue;
    }
    const MinimaGroup group = groupAroundMinimum(curve, i);
    curve[group.centre].transitionScore = group.depthSum;
    curve[group.centre].transitionStart = curve[group.lowest].leftBound;
    curve[group.centre].transitionEnd = curve[group.highest].rightBound;
    i = group.highest + 1;
  }
}

bool isStrongMinimum(const CurvePoint& point) { return point.minimumDepth > kStrongMinimum; }

MinimaGroup groupAroundMinimum(const std::vector<CurvePoint>& curve, int i) {
  MinimaGroup group{i, i, i, 0.0f};
  for (int j = i - kGroupReach; j <= i + kGroupReach; ++j) {
    if (!(curve[j].minimumDepth > kGroupedMinimum)) continue;
    if (j < group.lowest) {
      group.lowest = j;
    } else if (j > group.highest) {
      group.highest = j;
    }
    group.depthSum += curve[j].minimumDepth;
  }
  // Minima at 33, 40 and 50 with depths 0.06, 0.2 and 0.1, grouped from 40, give centre 42 (41.5
  // rounded up) and sum 0.36. The centre need not be a minimum itself.
  group.centre = static_cast<int>(std::ceil((group.lowest + group.highest) * 0.5));
  return group;
}

std::vector<CurvePoint> analyzeSimilarityCurve(const std::vector<PairScores>& pairs, int frameCount) {
  std::vector<CurvePoint> curve(static_cast<std::size_t>(std::max(0, frameCount - 1)));
  smooth(pairs, curve);
  findCurveMinima(curve);
  groupTransitionCandidates(curve);
  return curve;
}

}  // namespace shotscene_internal
