#pragma once
// The whole video, decoded once front to back -> one PairScores per adjacent
// pair and the flashes, exactly as one chunk from frame 0 to frameCount would
// measure them. Frames are reduced and pairs compared on a pool of threads;
// the flash look-back runs in frame order.
#include <string>
#include <vector>

#include "shots/chunk_analysis.h"

struct PairMeasurements {
  std::vector<PairScores> pairs;    // frameCount - 1 entries
  std::vector<int> isolatedFrames;  // ascending
};

// workerCount 0: one worker per available core but one, at least 2, at most 16.
PairMeasurements measureVideoPairs(const std::string& videoPath, int frameCount, bool downscale,
                                   double scale, int workerCount = 0);
