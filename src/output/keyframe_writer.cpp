#include "output/keyframe_writer.h"

#include <atomic>

#include <opencv2/imgcodecs.hpp>

#include "video/frame_positions.h"

void addPendingImages(PendingImages& images, const PendingImages& more) {
  for (const auto& entry : more) {
    std::vector<std::string>& names = images[entry.first];
    names.insert(names.end(), entry.second.begin(), entry.second.end());
  }
}

ImagesWritten writeFramesAsImages(const std::string& videoPath,
                                  const std::map<int, std::vector<std::string>>& fileNamesAt) {
  std::vector<int> positions;
  for (const auto& entry : fileNamesAt) positions.push_back(entry.first);

  std::atomic<bool> anyUnreadable{false};
  std::atomic<bool> anyUnwritten{false};
  const bool opened = forEachFrameAt(videoPath, positions, [&](int position, const cv::Mat& frame) {
    if (frame.empty()) {
      anyUnreadable = true;
      return;
    }
    for (const std::string& name : fileNamesAt.at(position)) {
      // The encoder may throw rather than refuse; either way the image is missing.
      try {
        if (!cv::imwrite(name, frame)) anyUnwritten = true;
      } catch (const cv::Exception&) {
        anyUnwritten = true;
      }
    }
  });
  return {anyUnreadable, !anyUnwritten, opened};
}
