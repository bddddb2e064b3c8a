#include "video/frame_positions.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "records/stage_clocks.h"
#include "video/converter_pool.h"
#include "video/hand_off_queue.h"
#include "video/thread_budget.h"

namespace shotscene_internal {

namespace {

// Decoded pictures waiting for a worker, in bytes (about twenty 1080p
// pictures): bounds memory whatever the frame size.
constexpr double kQueuedPictureBytes = 64.0 * 1024 * 1024;

using Work = std::function<void(int, const cv::Mat&)>;

struct PositionJob {
  int position = 0;
  DecodedPicture picture;  // empty: the frame cannot be read
};

// Converts each picture on the worker that works on it, with a converter
// lent for that picture.
void workOnPictures(HandOffQueue<PositionJob>& jobs, ConverterPool& converters, const Work& work,
                    PassClock& clock) {
  prepareAnalysisThread();
  const cv::Mat none;
  while (std::optional<PositionJob> job = jobs.pop()) {
    if (!job->picture.data) {
      work(job->position, none);
      continue;
    }
    ConverterPool::Lease converter = converters.take();
    const cv::Mat* frame = nullptr;
    {
      StageClock converting(RunStage::conversion);
      frame = &convertPictureView(converter.converter(), job->picture);
    }
    job->picture.data.reset();
    work(job->position, *frame);
  }
  clock.threadEnds();
}

// The positions' frames in one forward decode, handed to the workers in
// position order; positions past the end (or negative) get an empty frame.
// The decode ends early once stop is true, the later positions left without a job.
void decodeAtPositions(FrameSource& source, const std::vector<int>& positions, HandOffQueue<PositionJob>& jobs,
                       const std::function<bool()>& stop) {
  int next = 0;  // position of the frame the next decode delivers
  bool ended = false;
  bool sized = false;
  DecodedPicture picture;
  for (int position : positions) {
    PictureResult result = PictureResult::end;
    while (!ended && next <= position) {
      if (stop && stop()) return;
      result = nextPicture(source, picture);
      ended = result == PictureResult::end;
      if (!ended) ++next;
      // Frames no position asks for are let go at once, never converted.
      if (next <= position) picture = DecodedPicture{};
    }
    if (position < 0 || ended || result != PictureResult::picture) {
      jobs.push(PositionJob{position, DecodedPicture{}});
      continue;
    }
    if (!sized) {
      const double bytes = std::max<double>(1.0, static_cast<double>(pictureBytes(picture)));
      jobs.setCapacity(static_cast<std::size_t>(std::max(2.0, kQueuedPictureBytes / bytes)));
      sized = true;
    }
    jobs.push(PositionJob{position, std::move(picture)});
    picture = DecodedPicture{};
  }
}

bool runPass(FrameSourcePtr source, std::vector<int> positions, const Work& work, const std::function<bool()>& stop) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  if (!source) {
    // Nothing can be read: every position is told so, on this thread.
    const cv::Mat none;
    for (int position : positions) work(position, none);
    return false;
  }
  // The decode runs on this thread.
  PassClock clock(RunStage::imageDecode, false);
  const int workers =
      std::max(1, std::min(runThreadBudget().passWorkers, static_cast<int>(positions.size())));
  HandOffQueue<PositionJob> jobs(2);
  const VideoProperties properties = videoProperties(*source);
  ConverterPool converters(
      convertedPicturesInFlight(properties.width, properties.height, static_cast<std::size_t>(workers)));
  std::vector<std::thread> pool;
  for (int w = 0; w < workers; ++w) {
    pool.emplace_back(workOnPictures, std::ref(jobs), std::ref(converters), std::cref(work), std::ref(clock));
  }
  decodeAtPositions(*source, positions, jobs, stop);
  jobs.close();
  source.reset();
  for (std::thread& worker : pool) worker.join();
  return true;
}

}  // namespace

bool forEachFrameAt(const std::string& videoPath, std::vector<int> positions, const Work& work,
                    const std::function<bool()>& stop) {
  return runPass(openFrameSource(videoPath), std::move(positions), work, stop);
}

bool forEachFrameAt(const VideoOpening& opening, std::vector<int> positions, const Work& work,
                    const std::function<bool()>& stop) {
  return runPass(reopenFrameSource(opening), std::move(positions), work, stop);
}

}  // namespace shotscene_internal
