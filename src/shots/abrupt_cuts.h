#pragma once
// Pair scores -> the shots as cut by abrupt cuts alone.
#include <vector>

#include "shots/pair_scores.h"
#include "shots/shot_record.h"

// A pair of frames whose similarity falls below this is a cut, unless one of
// the rules below says otherwise.
constexpr double kDropSimilarity = 0.03;

// Fills only lastFrame (1-based) of each record; the last one ends at frameCount.
// Flashes (isolatedFrames), drops inside an already dissimilar stretch and cuts
// closer than half a second to the previous one are not cuts.
std::vector<ShotRecord> detectAbruptCuts(const std::vector<PairScores>& pairs, int frameCount,
                                         float frameRate, const std::vector<int>& isolatedFrames);

// The scan's next position after a cut that ends its shot at lastFrame; a scan
// from there (firstScan) finds the same later cuts as one from the start.
int scanAfterCut(int lastFrame, float frameRate);
std::vector<ShotRecord> detectAbruptCuts(const std::vector<PairScores>& pairs, int frameCount,
                                         float frameRate, const std::vector<int>& isolatedFrames,
                                         int firstScan);
