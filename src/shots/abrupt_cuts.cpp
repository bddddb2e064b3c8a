#include "shots/abrupt_cuts.h"

#include <algorithm>

namespace shotscene_internal {

namespace {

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
  // The last pair has no next one for its matches to come back in.
  return p + 1 < static_cast<int>(pairs.size()) && hasMatches(pairs[p + 1]);
}

// The flash beside pair p, or end() when there is none.
std::vector<int>::const_iterator flashBeside(const std::vector<int>& isolatedFrames, int p) {
  return std::find_if(isolatedFrames.begin(), isolatedFrames.end(),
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

float highestBefore(const std::vector<PairScores>& pairs, int p) {
  float highest = pairs[p - 1].similarity;
  for (int back = 2; back <= kStretchPairs; ++back) highest = std::max(highest, pairs[p - back].similarity);
  return highest;
}

// The drops among pairs from..to (inclusive) that no scan looked at, for the same reason.
void noteUnexamined(std::vector<DroppedCut>& dropped, const std::vector<PairScores>& pairs, int from, int to,
                    DroppedCut why) {
  for (int q = std::max(from, 0); q <= to && q < static_cast<int>(pairs.size()); ++q) {
    if (!isDrop(pairs, q)) continue;
    why.pair = q;
    dropped.push_back(why);
  }
}

// The scan; when dropped is given, it also notes every drop it did not make a cut and why.
std::vector<ShotRecord> cutsFrom(const std::vector<PairScores>& pairs, int frameCount, float frameRate,
                                 const std::vector<int>& isolatedFrames, int firstScan,
                                 std::vector<DroppedCut>* dropped = nullptr) {
  std::vector<ShotRecord> shots;
  int i = firstScan;
  if (dropped) noteUnexamined(*dropped, pairs, 0, i, {0, CutVeto::nearStart});
  while (i < frameCount - 4) {
    const int p = i + 1;
    if (!isDrop(pairs, p)) {
      ++i;
      continue;
    }
    const auto flash = flashBeside(isolatedFrames, p);
    if (flash != isolatedFrames.end() || insideDissimilarStretch(pairs, p)) {
      if (dropped) {
        DroppedCut why{p, CutVeto::flash};
        if (flash != isolatedFrames.end()) {
          why.flashFrame = *flash;
        } else {
          why.veto = CutVeto::dissimilarStretch;
          why.stretchHighest = highestBefore(pairs, p);
        }
        dropped->push_back(why);
      }
      ++i;
      continue;
    }
    ShotRecord shot;
    shot.lastFrame = p + 1;
    shots.push_back(shot);
    // No second cut within half a second of this one.
    i = scanAfterCut(p + 1, frameRate);
    if (dropped) {
      DroppedCut why{0, CutVeto::closeAfterCut};
      why.cutPair = p;
      why.spacingFrames = i - (p + 1);
      noteUnexamined(*dropped, pairs, p + 1, i, why);
    }
  }
  // The scan stops short of the last pairs.
  if (dropped) noteUnexamined(*dropped, pairs, i + 1, static_cast<int>(pairs.size()) - 1, {0, CutVeto::nearEnd});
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

std::vector<DroppedCut> droppedCuts(const std::vector<PairScores>& pairs, int frameCount, float frameRate,
                                    const std::vector<int>& isolatedFrames) {
  std::vector<DroppedCut> dropped;
  cutsFrom(pairs, frameCount, frameRate, isolatedFrames, 0, &dropped);
  return dropped;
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

}  // namespace shotscene_internal
