#include "shots/abrupt_cuts.h"

#include <algorithm>

namespace {

constexpr double kDissimilarStretch = 0.05;
constexpr int kStretchPairs = 4;
constexpr int kFirstStretchCheckedPair = 7;

bool hasMatches(const PairScores& pair) {
  return pair.matchRatioEarlier != 0 || pair.matchRatioLater != 0;
}

// Without any good match the similarity says nothing; such a pair counts as a
// drop only where matches come back at the next pair (the end of a run of
// featureless frames, not its middle).
bool isDrop(const std::vector<PairScores>& pairs, int p) {
  if (hasMatches(pairs[p])) return pairs[p].similarity < kDropSimilarity;
  return hasMatches(pairs[p + 1]);
}

bool nearFlash(const std::vector<int>& isolatedFrames, int p) {
  return std::any_of(isolatedFrames.begin(), isolatedFrames.end(),
                     [p](int frame) { return frame >= p && frame <= p + 2; });
}

bool insideDissimilarStretch(const std::vector<PairScores>& pairs, int p) {
  if (p < kFirstStretchCheckedPair) return false;
  for (int back = 1; back <= kStretchPairs; ++back) {
    if (!(pairs[p - back].similarity < kDissimilarStretch)) return false;
  }
  return true;
}

}  // namespace

int scanAfterCut(int lastFrame, float frameRate) { return lastFrame + static_cast<int>(frameRate) / 2; }

std::vector<ShotRecord> detectAbruptCuts(const std::vector<PairScores>& pairs, int frameCount,
                                         float frameRate, const std::vector<int>& isolatedFrames) {
  return detectAbruptCuts(pairs, frameCount, frameRate, isolatedFrames, 0);
}

std::vector<ShotRecord> detectAbruptCuts(const std::vector<PairScores>& pairs, int frameCount,
                                         float frameRate, const std::vector<int>& isolatedFrames,
                                         int firstScan) {
  std::vector<ShotRecord> shots;
  int i = firstScan;
  while (i < frameCount - 4) {
    const int p = i + 1;
    if (!isDrop(pairs, p) || nearFlash(isolatedFrames, p) || insideDissimilarStretch(pairs, p)) {
      ++i;
      continue;
    }
    ShotRecord shot;
    shot.lastFrame = p + 1;
    shots.push_back(shot);
    // No second cut within half a second of this one.
    i = scanAfterCut(p + 1, frameRate);
  }
  ShotRecord last;
  last.lastFrame = frameCount;
  shots.push_back(last);
  return shots;
}
