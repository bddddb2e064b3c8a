#pragma once
// The colours of the frames a pass hands over, counted on the pass's own
// threads as they come and kept by position, for the keyframe signatures.
#include <map>
#include <mutex>

#include <opencv2/core.hpp>

#include "measures/colour_counts.h"

namespace shotscene_internal {

class FrameColours {
 public:
  // Counts a readable frame's colours; an unreadable one (empty) has none.
  // From any thread.
  void count(int position, const cv::Mat& frame);
  bool counted(int position) const;
  // What is counted so far, taken out.
  std::map<int, SignatureCounts> take();

 private:
  mutable std::mutex lock_;
  std::map<int, SignatureCounts> counts_;
};

}  // namespace shotscene_internal
