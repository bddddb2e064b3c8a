#include "shots/pair_scores.h"

#include <utility>

namespace {

constexpr double kLookBackDrop = 0.03;
constexpr double kFlashReturn = 0.05;

}  // namespace

PairScores measurePair(const FrameFeatures& earlier, const FrameFeatures& later) {
  const std::pair<float, float> hist = histogramTerms(earlier, later);
  const std::pair<float, float> match = matchRatios(earlier, later, kMatchRatio);
  return {hist.first, hist.second, match.first, match.second,
          combinedSimilarity(hist.first, hist.second, match.first, match.second)};
}

bool followFlash(FlashLookBack& lookBack, const SharedFeatures& previous, const FrameFeatures& current,
                 const PairScores& pair) {
  if (lookBack.armed) {
    // The frame before the drop is like this one again: the dropped frame
    // was a single odd frame between two alike frames, a flash, not a cut.
    const bool flash = frameSimilarity(*lookBack.stored, current) > kFlashReturn;
    lookBack.armed = false;
    lookBack.stored.reset();
    return flash;
  }
  if (pair.similarity < kLookBackDrop) {
    lookBack.stored = previous;
    lookBack.armed = true;
  }
  return false;
}
