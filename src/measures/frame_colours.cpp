/*
 * Counts a frame's colours on the calling thread and files them by position in a map guarded by
 * one lock.
 */
#include "measures/frame_colours.h"

#include "records/stage_clocks.h"

namespace shotscene_internal {

void FrameColours::count(int position, const cv::Mat& frame) {
  if (frame.empty()) return;
  SignatureCounts counts;
  {
    StageClock clock(RunStage::colourCounts);
    counts = frameSignatureCounts(frame);
  }
  // Locked only after the counting, so concurrent frames wait just for the store.
  std::lock_guard<std::mutex> guard(lock_);
  counts_[position] = counts;
}

bool FrameColours::counted(int position) const {
  std::lock_guard<std::mutex> guard(lock_);
  return counts_.count(position) != 0;
}

std::map<int, SignatureCounts> FrameColours::take() {
  std::lock_guard<std::mutex> guard(lock_);
  return std::move(counts_);
}

}  // namespace shotscene_internal
