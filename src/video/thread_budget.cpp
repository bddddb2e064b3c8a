#include "video/thread_budget.h"

#include <algorithm>

#include "video/usable_cores.h"

namespace {

// More frame threads than eight hold more pictures in flight and were no
// faster on 1080p H.264 here.
constexpr int kMaxDecoderThreads = 8;
constexpr int kMaxFrameWorkers = 16;
constexpr int kMaxPassWorkers = 8;
// The check's candidates are few and short; two threads keep it off the
// critical path without a pool of its own.
constexpr int kCheckThreads = 2;

}  // namespace

ThreadBudget threadBudget(int cores) {
  ThreadBudget budget;
  budget.cores = std::max(1, cores);
  budget.decoderThreads = std::clamp(budget.cores, 1, kMaxDecoderThreads);
  // One core for the decoder; on two cores the decoder waits often enough
  // that two workers still gain.
  budget.frameWorkers = std::clamp(budget.cores - 1, 2, kMaxFrameWorkers);
  budget.checkThreads = kCheckThreads;
  budget.passWorkers = std::clamp(budget.cores, 1, kMaxPassWorkers);
  budget.openCvThreads = 0;
  return budget;
}

ThreadBudget runThreadBudget() { return threadBudget(usableCores()); }
