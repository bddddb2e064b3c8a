#include "output/keyframe_writer.h"

#include <opencv2/imgcodecs.hpp>

#include "output/frame_positions.h"

namespace {

// Decoded keyframes wait here until a batch is worth encoding on all cores.
constexpr double kBatchBytes = 64.0 * 1024 * 1024;
constexpr std::size_t kBatchImages = 32;

struct PendingImage {
  cv::Mat frame;
  std::string fileName;
};

void encodeAll(std::vector<PendingImage>& batch) {
  const int count = static_cast<int>(batch.size());
#pragma omp parallel for schedule(static)
  for (int i = 0; i < count; ++i) cv::imwrite(batch[i].fileName, batch[i].frame);
  batch.clear();
}

}  // namespace

bool writeFramesAsImages(const std::string& videoPath,
                         const std::map<int, std::vector<std::string>>& fileNamesAt) {
  std::vector<int> positions;
  for (const auto& entry : fileNamesAt) positions.push_back(entry.first);

  bool anyUnreadable = false;
  std::vector<PendingImage> batch;
  double batchBytes = 0;
  forEachFrameAt(videoPath, positions, [&](int position, const cv::Mat& frame) {
    if (frame.empty()) {
      anyUnreadable = true;
      return;
    }
    const cv::Mat kept = frame.clone();
    for (const std::string& name : fileNamesAt.at(position)) batch.push_back({kept, name});
    batchBytes += static_cast<double>(kept.total() * kept.elemSize());
    if (batchBytes >= kBatchBytes || batch.size() >= kBatchImages) {
      encodeAll(batch);
      batchBytes = 0;
    }
  });
  encodeAll(batch);
  return anyUnreadable;
}
