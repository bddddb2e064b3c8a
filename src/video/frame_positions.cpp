#include "video/frame_positions.h"

#include <algorithm>
#include <utility>

#include "video/frame_source.h"
#include "video/thread_budget.h"

namespace {

// Decoded pictures wait here until a batch is worth spreading over the cores;
// each holds a decoded picture, not yet converted.
constexpr double kBatchBytes = 64.0 * 1024 * 1024;
constexpr std::size_t kBatchFrames = 32;

using Work = std::function<void(int, const cv::Mat&)>;

// Converts each picture on the thread that works on it.
void workOnBatch(std::vector<std::pair<int, DecodedPicture>>& batch, const Work& work, int passWorkers) {
  const int count = static_cast<int>(batch.size());
  const int workers = std::max(1, std::min(passWorkers, count));
#pragma omp parallel num_threads(workers)
  {
    PictureConverterPtr converter = createPictureConverter();
#pragma omp for schedule(static)
    for (int i = 0; i < count; ++i) {
      work(batch[i].first, convertPictureView(*converter, batch[i].second));
    }
  }
  batch.clear();
}

}  // namespace

bool forEachFrameAt(const std::string& videoPath, std::vector<int> positions, const Work& work,
                    const std::function<bool()>& stop) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

  const int passWorkers = runThreadBudget().passWorkers;
  FrameSourcePtr source = openFrameSource(videoPath);
  bool ended = !source;
  int next = 0;  // position of the frame the next decode delivers
  std::vector<std::pair<int, DecodedPicture>> batch;
  double batchBytes = 0;
  const cv::Mat none;
  DecodedPicture picture;
  for (int position : positions) {
    if (position < 0) {
      work(position, none);
      continue;
    }
    PictureResult result = PictureResult::end;
    while (!ended && next <= position) {
      if (stop && stop()) return source != nullptr;
      result = nextPicture(*source, picture);
      ended = result == PictureResult::end;
      if (!ended) ++next;
    }
    if (ended || result != PictureResult::picture) {
      work(position, none);
      continue;
    }
    batchBytes += static_cast<double>(pictureBytes(picture));
    batch.emplace_back(position, std::move(picture));
    picture = DecodedPicture{};
    if (batchBytes >= kBatchBytes || batch.size() >= kBatchFrames) {
      workOnBatch(batch, work, passWorkers);
      batchBytes = 0;
    }
  }
  workOnBatch(batch, work, passWorkers);
  return source != nullptr;
}
