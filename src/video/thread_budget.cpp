#include "video/thread_budget.h"

#include <algorithm>

#include <opencv2/core/ocl.hpp>

#include "video/usable_cores.h"

namespace shotscene_internal {

namespace {

// The codec's own rule for its frame threads, one more than the cores, but at
// most 10: each frame thread holds pictures of its own, and at 1080p H.264 16
// threads took a 30-minute run's peak from 362 to 423 MiB while decoding no
// faster in the run (whole runs of 900 frames: 1.41 s with 10, 1.42 s with
// 16, on 15 cores). On two cores three threads decoded 14 % faster than two.
constexpr int kMaxDecoderThreads = 10;
constexpr int kMaxFrameWorkers = 16;
constexpr int kMaxPassWorkers = 8;
// Beside the decode, on the cores its codec threads and workers leave idle:
// about one in five at every size the bench measures.
constexpr int kCoresPerBesideDecode = 5;
// The check's candidates are few and short; two threads keep it off the
// critical path without a pool of its own.
constexpr int kCheckThreads = 2;

}  // namespace

ThreadBudget threadBudget(int cores) {
  ThreadBudget budget;
  budget.cores = std::max(1, cores);
  budget.decoderThreads = std::clamp(budget.cores + 1, 1, kMaxDecoderThreads);
  // One core for the decoder; on two cores the decoder waits often enough
  // that two workers still gain.
  budget.frameWorkers = std::clamp(budget.cores - 1, 2, kMaxFrameWorkers);
  budget.checkThreads = kCheckThreads;
  budget.passWorkers = std::clamp(budget.cores, 1, kMaxPassWorkers);
  budget.besideDecode = std::clamp(budget.cores / kCoresPerBesideDecode, 1, kMaxPassWorkers);
  budget.afterDecode = std::max(2, budget.besideDecode);
  budget.afterDecodeCodecThreads = std::clamp(budget.cores / budget.afterDecode, 1, kMaxDecoderThreads);
  budget.openCvThreads = 0;
  return budget;
}

ThreadBudget runThreadBudget() { return threadBudget(usableCores()); }

int threadsForFrames(int threads, double frames) {
  // Frames each thread of a pool gets at the least.
  constexpr double kFramesPerThread = 8;
  if (!(frames > 0)) return threads;
  return std::clamp(static_cast<int>(frames / kFramesPerThread), 1, std::max(1, threads));
}

void prepareAnalysisThread() {
  thread_local bool prepared = false;
  if (prepared) return;
  cv::ocl::setUseOpenCL(false);
  prepared = true;
}

}  // namespace shotscene_internal
