#include "shots/flash_look_back.h"

namespace shotscene_internal {

namespace {

constexpr double kLookBackDrop = 0.03;
constexpr double kFlashReturn = 0.05;

}  // namespace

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

}  // namespace shotscene_internal
