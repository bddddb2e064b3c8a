#pragma once
// The plain reference the one-pass pipeline is checked against: frames of one
// chunk, decoded from frame 0 and measured one after the other on one thread
// -> one PairScores per adjacent pair, plus the flashes.
#include <string>
#include <vector>

#include "records/pair_scores.h"

namespace shotscene_internal {

// Measures frames startFrame .. endFrame - 1 and writes pairs startFrame .. endFrame - 2.
// The reader is positioned by decoding from frame 0, never by seeking. Isolated
// frame numbers are appended under the program's one critical section.
void analyzeChunk(int startFrame, int endFrame, std::vector<PairScores>& pairs,
                  std::string videoPath, bool downscale, double scale,
                  std::vector<int>& isolatedFrames);

}  // namespace shotscene_internal
