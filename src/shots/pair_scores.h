#pragma once
// Two adjacent frames' features -> the five scores of their pair; and the
// flash look-back that follows the pairs in frame order.
#include <memory>

#include "records/pair_scores.h"
#include "shots/frame_similarity.h"

// The five scores of one pair of frames.
PairScores measurePair(const FrameFeatures& earlier, const FrameFeatures& later);

using SharedFeatures = std::shared_ptr<const FrameFeatures>;

// The look-back: a pair below 0.03 arms it with the earlier frame; the next
// readable frame alike to that one (above 0.05) shows that the frame between
// was a flash. The features are shared, never changed, so keeping them costs no copy.
struct FlashLookBack {
  SharedFeatures stored;
  bool armed = false;
};

// Follows one readable frame: previous is the last readable frame before it,
// pair their scores. True when the frame just before current was a flash.
bool followFlash(FlashLookBack& lookBack, const SharedFeatures& previous, const FrameFeatures& current,
                 const PairScores& pair);
