#pragma once
// The whole video, decoded once front to back -> one PairScores per adjacent
// pair, the flashes, the number of frames it holds, and what the later stages
// keep of its frames. Pairs and flashes are exactly what one chunk from
// frame 0 to the end would measure. Frames are converted, reduced and
// compared on a pool of threads; the flash look-back runs in frame order.
#include <string>
#include <vector>

#include "records/run_progress.h"
#include "shots/frame_store.h"
#include "shots/pair_scores.h"

struct PairMeasurements {
  bool opened = false;
  // Frames the decode delivered, up to and including the last readable one:
  // what the container claims is only a hint.
  int frameCount = 0;
  std::vector<PairScores> pairs;    // frameCount - 1 entries
  std::vector<int> isolatedFrames;  // ascending
  FrameStore store;
};

// One worker per core this process may use (usableCores) but one, at least 2, at most 16.
int defaultWorkerCount();

// workerCount 0: defaultWorkerCount().
// With the frame rate, the colours of frames that cannot be keyframes are let
// go as abrupt cuts settle the shots; without it every frame's are kept.
// progress, when given, follows the decode.
PairMeasurements measureVideoPairs(const std::string& videoPath, bool downscale, double scale,
                                   int workerCount = 0, float frameRate = 0,
                                   RunProgress* progress = nullptr);
