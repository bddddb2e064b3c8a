#pragma once
// Frames of one chunk, in decoding order -> one PairScores per adjacent pair,
// plus the frames that differ from both neighbours (flashes).
#include <string>
#include <vector>

#include "shots/frame_similarity.h"

// Pair k joins the 0-based frames k and k + 1. All zero when frame k + 1 is unreadable.
struct PairScores {
  float histCorrelation = 0;
  float histBhattSimilarity = 0;
  float matchRatioEarlier = 0;
  float matchRatioLater = 0;
  float similarity = 0;
};

// The look-back: a pair below kLookBackDrop arms it with the earlier frame; the
// next readable frame alike to that one (above kFlashReturn) shows that the
// frame between was a flash.
constexpr double kLookBackDrop = 0.03;
constexpr double kFlashReturn = 0.05;

// The five scores of one pair of frames.
PairScores measurePair(cv::DescriptorMatcher& matcher, const FrameFeatures& earlier,
                       const FrameFeatures& later);

// Measures frames startFrame .. endFrame - 1 and writes pairs startFrame .. endFrame - 2.
// The reader is positioned by decoding from frame 0, never by seeking. Isolated
// frame numbers are appended under the program's one critical section.
void analyzeChunk(int startFrame, int endFrame, std::vector<PairScores>& pairs,
                  std::string videoPath, bool downscale, double scale,
                  std::vector<int>& isolatedFrames);
