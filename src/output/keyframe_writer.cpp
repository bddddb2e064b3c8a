#include "output/keyframe_writer.h"

#include <atomic>
#include <mutex>

#include <opencv2/imgcodecs.hpp>

#include "video/frame_positions.h"

void addPendingImages(PendingImages& images, const PendingImages& more) {
  for (const auto& entry : more) {
    std::vector<std::string>& names = images[entry.first];
    names.insert(names.end(), entry.second.begin(), entry.second.end());
  }
}

ImagesWritten writeFramesAsImages(const std::string& videoPath,
                                  const std::map<int, std::vector<std::string>>& fileNamesAt,
                                  const ImageProgress& progress) {
  std::vector<int> positions;
  long total = 0;
  for (const auto& entry : fileNamesAt) {
    positions.push_back(entry.first);
    total += static_cast<long>(entry.second.size());
  }
  if (progress) progress(0, total);
  // Positions finish on several threads at once; the count told only grows.
  std::atomic<long> done{0};
  std::mutex telling;
  long told = 0;
  const auto positionDone = [&](int position) {
    const long images = static_cast<long>(fileNamesAt.at(position).size());
    const long now = done.fetch_add(images) + images;
    if (!progress) return;
    std::lock_guard<std::mutex> guard(telling);
    if (now <= told) return;
    told = now;
    progress(now, total);
  };

  std::atomic<bool> anyUnreadable{false};
  std::atomic<bool> anyUnwritten{false};
  const bool opened = forEachFrameAt(videoPath, positions, [&](int position, const cv::Mat& frame) {
    if (frame.empty()) {
      anyUnreadable = true;
      positionDone(position);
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
    positionDone(position);
  });
  return {anyUnreadable, !anyUnwritten, opened};
}
