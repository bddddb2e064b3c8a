#include "output/frame_positions.h"

#include <omp.h>

#include <algorithm>
#include <utility>

#include <opencv2/videoio.hpp>

namespace {

// Decoded frames wait here until a batch is worth spreading over the cores;
// a few workers keep up with the decoder, and each holds full-size images.
constexpr double kBatchBytes = 32.0 * 1024 * 1024;
constexpr std::size_t kBatchFrames = 32;
constexpr int kMaxWorkers = 4;

using Work = std::function<void(int, const cv::Mat&)>;

void workOnBatch(std::vector<std::pair<int, cv::Mat>>& batch, const Work& work) {
  const int count = static_cast<int>(batch.size());
  const int workers = std::max(1, std::min({kMaxWorkers, omp_get_max_threads(), count}));
#pragma omp parallel for schedule(static) num_threads(workers)
  for (int i = 0; i < count; ++i) work(batch[i].first, batch[i].second);
  batch.clear();
}

}  // namespace

void forEachFrameAt(const std::string& videoPath, std::vector<int> positions, const Work& work) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

  cv::VideoCapture reader(videoPath, cv::CAP_FFMPEG);
  bool ended = !reader.isOpened();
  int next = 0;  // position of the frame the next grab decodes
  std::vector<std::pair<int, cv::Mat>> batch;
  double batchBytes = 0;
  const cv::Mat none;
  for (int position : positions) {
    // Frames before the wanted one are decoded but not converted.
    while (!ended && next < position) {
      ended = !reader.grab();
      ++next;
    }
    cv::Mat frame;
    if (!ended && position >= 0) {
      ended = !reader.read(frame) || frame.empty();
      ++next;
    }
    if (ended || position < 0) {
      work(position, none);
      continue;
    }
    batchBytes += static_cast<double>(frame.total() * frame.elemSize());
    batch.emplace_back(position, std::move(frame));
    if (batchBytes >= kBatchBytes || batch.size() >= kBatchFrames) {
      workOnBatch(batch, work);
      batchBytes = 0;
    }
  }
  workOnBatch(batch, work);
}
