#include "output/keyframe_writer.h"

#include <atomic>

#include <opencv2/imgcodecs.hpp>

#include "output/frame_positions.h"

bool writeFramesAsImages(const std::string& videoPath,
                         const std::map<int, std::vector<std::string>>& fileNamesAt) {
  std::vector<int> positions;
  for (const auto& entry : fileNamesAt) positions.push_back(entry.first);

  std::atomic<bool> anyUnreadable{false};
  forEachFrameAt(videoPath, positions, [&](int position, const cv::Mat& frame) {
    if (frame.empty()) {
      anyUnreadable = true;
      return;
    }
    for (const std::string& name : fileNamesAt.at(position)) cv::imwrite(name, frame);
  });
  return anyUnreadable;
}
