#pragma once
// Frames of one chunk, in decoding order -> one PairScores per adjacent pair,
// plus the frames that differ from both neighbours (flashes).
#include <string>
#include <vector>

// Pair k joins the 0-based frames k and k + 1. All zero when frame k + 1 is unreadable.
struct PairScores {
  float histCorrelation = 0;
  float histBhattSimilarity = 0;
  float matchRatioEarlier = 0;
  float matchRatioLater = 0;
  float similarity = 0;
};

// Measures frames startFrame .. endFrame - 1 and writes pairs startFrame .. endFrame - 2.
// The reader is positioned by decoding from frame 0, never by seeking. Isolated
// frame numbers are appended under the program's one critical section.
void analyzeChunk(int startFrame, int endFrame, std::vector<PairScores>& pairs,
                  std::string videoPath, bool downscale, double scale,
                  std::vector<int>& isolatedFrames);
