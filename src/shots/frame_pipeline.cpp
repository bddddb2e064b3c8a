#include "shots/frame_pipeline.h"

#include <omp.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <opencv2/videoio.hpp>

#include "shots/frame_similarity.h"

namespace {

constexpr int kMaxWorkers = 16;
// Decoded frames waiting for a worker, in bytes: bounds memory whatever the
// frame size (about ten 1080p frames).
constexpr double kQueuedFrameBytes = 64.0 * 1024 * 1024;

using SharedFeatures = std::shared_ptr<const FrameFeatures>;

// A decoded frame waiting for a worker. previousReadable is the frame it is
// compared with: the last one before it that could be read.
struct FrameJob {
  int frame;
  int previousReadable;
  cv::Mat image;  // empty: unreadable
};

// Everything the three stages share, behind one lock. Per-frame work takes
// milliseconds, so one lock is never the bottleneck.
struct Pipeline {
  const std::string& videoPath;
  int frameCount;
  bool downscale;
  double scale;
  std::size_t aheadLimit;  // frames the decoder may run ahead of the in-order stage
  std::size_t queueLimit = 2;  // decoded frames waiting for a worker

  std::mutex lock;
  // One signal per kind of progress, so a change wakes only those who wait for it.
  std::condition_variable jobQueued;      // workers wait for frames
  std::condition_variable featuresReady;  // a worker waits for the earlier frame of its pair
  std::condition_variable frameMeasured;  // the in-order stage waits for the next pair
  std::condition_variable roomAhead;      // the decoder waits for a free place
  std::deque<FrameJob> jobs;
  // Frame buffers handed back by the workers: decoding into a reused buffer
  // spares the allocator a fresh multi-megabyte mapping per frame.
  std::vector<cv::Mat> spareImages;
  bool decodingDone = false;
  bool firstFrameUnreadable = false;
  int inOrderFrame = 1;                  // next frame the in-order stage looks at
  std::map<int, SharedFeatures> features;  // live features of readable frames
  std::vector<unsigned char> measured;   // per frame: its pair is final
  std::vector<int> previousReadable;     // per frame, set by the decoder
  std::vector<PairScores> pairs;

  Pipeline(const std::string& path, int frames, bool down, double factor, std::size_t ahead)
      : videoPath(path), frameCount(frames), downscale(down), scale(factor), aheadLimit(ahead),
        measured(static_cast<std::size_t>(frames), 0),
        previousReadable(static_cast<std::size_t>(frames), -1),
        pairs(static_cast<std::size_t>(std::max(0, frames - 1))) {}
};

void decodeFrames(Pipeline& p) {
  cv::VideoCapture reader(p.videoPath, cv::CAP_FFMPEG);
  int lastReadable = -1;
  for (int frame = 0; frame < p.frameCount; ++frame) {
    FrameJob job{frame, lastReadable, cv::Mat()};
    {
      std::lock_guard<std::mutex> guard(p.lock);
      if (!p.spareImages.empty()) {
        job.image = std::move(p.spareImages.back());
        p.spareImages.pop_back();
      }
    }
    reader.read(job.image);
    const bool readable = !job.image.empty();
    std::unique_lock<std::mutex> guard(p.lock);
    if (frame == 0 && readable) {
      const double frameBytes = static_cast<double>(job.image.total() * job.image.elemSize());
      p.queueLimit = static_cast<std::size_t>(
          std::clamp(kQueuedFrameBytes / frameBytes, 2.0, static_cast<double>(p.aheadLimit)));
    }
    if (frame == 0 && !readable) {
      // Nothing to compare with: every pair stays zero, as a chunk whose
      // first frame cannot be read leaves them.
      p.firstFrameUnreadable = true;
      break;
    }
    p.roomAhead.wait(guard, [&] {
      const bool nearInOrder =
          frame < p.inOrderFrame || static_cast<std::size_t>(frame - p.inOrderFrame) < p.aheadLimit;
      return nearInOrder && p.jobs.size() < p.queueLimit;
    });
    p.previousReadable[frame] = lastReadable;
    p.jobs.push_back(std::move(job));
    if (readable) lastReadable = frame;
    p.jobQueued.notify_one();
  }
  std::lock_guard<std::mutex> guard(p.lock);
  p.decodingDone = true;
  p.jobQueued.notify_all();
  p.frameMeasured.notify_all();
}

void measureFrames(Pipeline& p) {
  cv::Ptr<cv::ORB> detector = createFrameDetector();
  cv::Ptr<cv::BFMatcher> matcher = createFrameMatcher();
  for (;;) {
    FrameJob job;
    {
      std::unique_lock<std::mutex> guard(p.lock);
      p.jobQueued.wait(guard, [&] { return !p.jobs.empty() || p.decodingDone; });
      if (p.jobs.empty()) return;
      job = std::move(p.jobs.front());
      p.jobs.pop_front();
      p.roomAhead.notify_one();
    }
    if (job.image.empty()) {
      std::lock_guard<std::mutex> guard(p.lock);
      p.measured[job.frame] = 1;
      p.frameMeasured.notify_all();
      continue;
    }
    auto current = std::make_shared<const FrameFeatures>(
        computeFrameFeatures(job.image, p.downscale, p.scale, p.scale, *detector));
    SharedFeatures previous;
    {
      std::unique_lock<std::mutex> guard(p.lock);
      p.spareImages.push_back(std::move(job.image));
      p.features[job.frame] = current;
      p.featuresReady.notify_all();
      if (job.previousReadable >= 0) {
        // The earlier frame was handed out before this one; it is being reduced now.
        p.featuresReady.wait(guard, [&] { return p.features.count(job.previousReadable) > 0; });
        previous = p.features[job.previousReadable];
      }
    }
    const PairScores pair = previous ? measurePair(*matcher, *previous, *current) : PairScores{};
    std::lock_guard<std::mutex> guard(p.lock);
    if (job.frame > 0) p.pairs[job.frame - 1] = pair;
    p.measured[job.frame] = 1;
    p.frameMeasured.notify_all();
  }
}

// The flash look-back, in frame order: a drop arms it with the frame before
// the drop; the next readable frame tells whether the dropped one was a flash.
void followInOrder(Pipeline& p, std::vector<int>& isolatedFrames) {
  cv::Ptr<cv::BFMatcher> matcher = createFrameMatcher();
  SharedFeatures stored;
  bool armed = false;
  for (int frame = 1; frame < p.frameCount; ++frame) {
    SharedFeatures current;
    SharedFeatures previous;
    PairScores pair;
    int previousFrame = -1;
    {
      std::unique_lock<std::mutex> guard(p.lock);
      p.frameMeasured.wait(guard, [&] { return p.measured[frame] != 0 || p.firstFrameUnreadable; });
      if (p.firstFrameUnreadable) return;
      auto found = p.features.find(frame);
      if (found != p.features.end()) {
        current = found->second;
        previousFrame = p.previousReadable[frame];
        previous = p.features[previousFrame];
        pair = p.pairs[frame - 1];
        // The earlier frame has served its one pair; only the look-back may keep it.
        p.features.erase(previousFrame);
      }
      p.inOrderFrame = frame + 1;
      p.roomAhead.notify_one();
    }
    if (!current) continue;
    if (armed) {
      if (frameSimilarity(*matcher, *stored, *current) > kFlashReturn) {
        isolatedFrames.push_back(frame - 1);
      }
      armed = false;
      stored.reset();
    } else if (pair.similarity < kLookBackDrop) {
      stored = previous;
      armed = true;
    }
  }
}

}  // namespace

PairMeasurements measureVideoPairs(const std::string& videoPath, int frameCount, bool downscale,
                                   double scale, int workerCount) {
  if (workerCount <= 0) {
    // The cores this process may use, less one for the decoder; on two cores
    // the decoder waits often enough that two workers still gain.
    workerCount = std::clamp(omp_get_num_procs() - 1, 2, kMaxWorkers);
  }
  Pipeline pipeline(videoPath, frameCount, downscale, scale, static_cast<std::size_t>(2 * workerCount + 2));
  PairMeasurements result;
  if (frameCount >= 1) {
    std::thread decoder(decodeFrames, std::ref(pipeline));
    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount; ++w) workers.emplace_back(measureFrames, std::ref(pipeline));
    followInOrder(pipeline, result.isolatedFrames);
    decoder.join();
    for (std::thread& worker : workers) worker.join();
  }
  result.pairs = std::move(pipeline.pairs);
  return result;
}
