#include "shots/abrupt_cuts.h"

#include <algorithm>

namespace {

constexpr double kDissimilarStretch = 0.05;
constexpr int kStretchPairs = 4;
constexpr int kFirstStretchCheckedPair = 7;
// A cut this many frames behind the measured pairs can no longer change:
// the pairs and flashes that decide it are all known.
constexpr int kSettledFrames = 64;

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

// The scan's next position after a cut that ends its shot at lastFrame; a scan
// from there finds the same later cuts as one from the start.
int scanAfterCut(int lastFrame, float frameRate) { return lastFrame + static_cast<int>(frameRate) / 2; }

std::vector<ShotRecord> cutsFrom(const std::vector<PairScores>& pairs, int frameCount, float frameRate,
                                 const std::vector<int>& isolatedFrames, int firstScan) {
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

}  // namespace

std::vector<ShotRecord> detectAbruptCuts(const std::vector<PairScores>& pairs, int frameCount,
                                         float frameRate, const std::vector<int>& isolatedFrames) {
  return cutsFrom(pairs, frameCount, frameRate, isolatedFrames, 0);
}

std::vector<int> followAbruptCuts(AbruptCutFollower& follower, const std::vector<PairScores>& pairs,
                                  const std::vector<int>& isolatedFrames) {
  const int pairsKnown = static_cast<int>(pairs.size());
  const std::vector<ShotRecord> cuts =
      cutsFrom(pairs, pairsKnown + 1, follower.frameRate, isolatedFrames, follower.nextScan);
  std::vector<int> settled;
  follower.settledThrough = std::max(follower.settledThrough, pairsKnown - kSettledFrames);
  // The last record only closes the frames known so far.
  for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
    const int cut = cuts[c].lastFrame;
    if (cut > pairsKnown - kSettledFrames) break;
    settled.push_back(cut);
    follower.nextScan = scanAfterCut(cut, follower.frameRate);
  }
  return settled;
}
