#pragma once
// Pair scores -> the shots as cut by abrupt cuts alone.
#include <vector>

#include "records/shot_record.h"
#include "shots/pair_scores.h"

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
