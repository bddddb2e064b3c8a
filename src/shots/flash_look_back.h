#pragma once
// The pairs in frame order -> the flashes: single odd frames between two
// alike frames, which are no cut. One look-back record follows the pairs.
#include "records/pair_scores.h"
#include "shots/frame_similarity.h"

namespace shotscene_internal {

// A pair below 0.03 arms the look-back with the earlier frame; the next
// readable frame alike to that one (above 0.05) shows that the frame between
// was a flash.
struct FlashLookBack {
  SharedFeatures stored;
  bool armed = false;
};

// Follows one readable frame: previous is the last readable frame before it,
// pair their scores. True when the frame just before current was a flash.
bool followFlash(FlashLookBack& lookBack, const SharedFeatures& previous, const FrameFeatures& current,
                 const PairScores& pair);

}  // namespace shotscene_internal
