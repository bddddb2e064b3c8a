#pragma once
// The video's frames in decoding order -> one PairScores per adjacent pair,
// the flashes, which frames could be read, and what the measures kept. A
// decoder thread hands pictures to a pool of workers, which convert and
// reduce each frame, run the measures on it and pair it with the last
// readable frame before it; an in-order stage follows the pairs in frame
// order, finds the flashes and lets the later stages say what they need.
// The loop knows the stages only through frame_measure.h.
#include <cstdint>
#include <vector>

#include "records/run_progress.h"
#include "records/run_stop.h"
#include "shots/frame_measure.h"
#include "shots/frame_similarity.h"
#include "records/pair_scores.h"
#include "video/frame_source.h"

namespace shotscene_internal {

struct FrameLoopSetup {
  FrameReduction reduction;
  int workerCount = 2;
  std::vector<FrameMeasure*> measures;    // run on every readable frame one wants
  std::vector<FrameConsumer*> consumers;  // follow the pairs in this order
  std::vector<MeasureRequests> requests;  // a measure with none keeps everything
  RunProgress* progress = nullptr;  // follows the decode
  const RunStop* stop = nullptr;    // asked to stop, the loop ends as if the video did
};

struct FrameLoopResult {
  // Frames the decode delivered, up to and including the last readable one:
  // what the container claims is only a hint.
  int frameCount = 0;
  std::vector<PairScores> pairs;             // frameCount - 1 entries
  std::vector<int> isolatedFrames;           // ascending
  std::vector<std::uint8_t> readableFrames;  // frameCount entries, 1 where the frame could be read
};

// Pairs and flashes are exactly what one chunk from frame 0 to the end would
// measure, whatever the number of workers.
FrameLoopResult runFrameLoop(FrameSource& source, const FrameLoopSetup& setup);

}  // namespace shotscene_internal
