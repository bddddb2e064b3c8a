#pragma once
// Pair scores -> the shots as cut by abrupt cuts alone.
#include <vector>

#include "records/dropped_cut.h"
#include "records/shot_record.h"
#include "records/pair_scores.h"

namespace shotscene_internal {

// A pair of frames whose similarity falls below this is a cut, unless one of
// the rules below says otherwise.
constexpr double kDropSimilarity = 0.03;
// A drop right after this many pairs all below this similarity lies inside a
// stretch that was already unlike: no cut.
constexpr double kDissimilarStretch = 0.05;
constexpr int kStretchPairs = 4;

// Fills only lastFrame (1-based) of each record; the last one ends at frameCount.
// Flashes (isolatedFrames), drops inside an already dissimilar stretch and cuts
// closer than half a second to the previous one are not cuts.
std::vector<ShotRecord> detectAbruptCuts(const std::vector<PairScores>& pairs, int frameCount,
                                         float frameRate, const std::vector<int>& isolatedFrames);

// Every drop below the cut threshold that detectAbruptCuts did not make a cut,
// in pair order, with the rule that kept it out.
std::vector<DroppedCut> droppedCuts(const std::vector<PairScores>& pairs, int frameCount, float frameRate,
                                    const std::vector<int>& isolatedFrames);

// The same cuts found while the pairs come in, each once no later pair or
// flash can change it.
struct AbruptCutFollower {
  float frameRate = 0;
  int nextScan = 0;        // where the scan goes on after the last cut reported
  int settledThrough = 0;  // every cut ending a shot at or before this frame has been reported
};

// pairs: every pair measured so far; isolatedFrames: the flashes found among
// them. The lastFrame (1-based) of each shot newly settled, in order.
std::vector<int> followAbruptCuts(AbruptCutFollower& follower, const std::vector<PairScores>& pairs,
                                  const std::vector<int>& isolatedFrames);

}  // namespace shotscene_internal
