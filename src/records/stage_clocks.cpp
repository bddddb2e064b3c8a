/*
 * Counts CPU time per stage in process-wide atomics and derives what no thread can clock directly.
 * Threads that work beside the phases are tallied separately, so that a pass can subtract them. A
 * pass compares the process's time with its threads' time to get the decode, and its threads' time
 * with their clocked stages to get the waiting.
 */
#include "records/stage_clocks.h"

#include <time.h>

#include <atomic>

namespace shotscene_internal {

namespace {

std::atomic<long> stageNanoseconds[kRunStageCount] = {};
std::atomic<long> besideNanoseconds{0};
// Of the stages' time, what the threads beside the phases counted.
std::atomic<long> besideStagedNanoseconds{0};

long clockNanoseconds(clockid_t clock) {
  timespec now{};
  // A clock that cannot be read counts as 0.
  if (clock_gettime(clock, &now) != 0) return 0;
  return static_cast<long>(now.tv_sec) * 1000000000L + now.tv_nsec;
}

}  // namespace

long threadCpuNanoseconds() { return clockNanoseconds(CLOCK_THREAD_CPUTIME_ID); }

long processCpuNanoseconds() { return clockNanoseconds(CLOCK_PROCESS_CPUTIME_ID); }

long stageCpu(RunStage stage) { return stageNanoseconds[static_cast<int>(stage)].load(std::memory_order_relaxed); }

long stagesCpu() {
  long sum = 0;
  for (int s = 0; s < kRunStageCount; ++s) sum += stageCpu(static_cast<RunStage>(s));
  return sum;
}

void resetStageCpu() {
  for (std::atomic<long>& stage : stageNanoseconds) stage.store(0, std::memory_order_relaxed);
  besideNanoseconds.store(0, std::memory_order_relaxed);
  besideStagedNanoseconds.store(0, std::memory_order_relaxed);
}

const char* stageName(RunStage stage) {
  switch (stage) {
    case RunStage::setup: return "setup";
    case RunStage::decode: return "decode";
    case RunStage::conversion: return "conversion";
    case RunStage::measure: return "measure";
    case RunStage::matching: return "matching";
    case RunStage::colourCounts: return "colour counts";
    case RunStage::check: return "check";
    case RunStage::scenes: return "scenes";
    case RunStage::imageDecode: return "image decode";
    case RunStage::imageEncode: return "image encode";
    case RunStage::waiting: return "waiting";
  }
  return "";
}

#if defined(SHOTSCENE_STAGE_CLOCKS)

namespace {

// Set once by a BesideClock and never cleared, so the thread's stage time counts as beside for the
// rest of its life.
thread_local bool besideThread = false;

}  // namespace

void noteStageCpu(RunStage stage, long nanoseconds) {
  // Differences between clocks read at slightly different moments can come out negative; these are
  // dropped.
  if (nanoseconds <= 0) return;
  stageNanoseconds[static_cast<int>(stage)].fetch_add(nanoseconds, std::memory_order_relaxed);
  if (besideThread) besideStagedNanoseconds.fetch_add(nanoseconds, std::memory_order_relaxed);
}

long besideCpu() { return besideNanoseconds.load(std::memory_order_relaxed); }

// Starts from the thread's present CPU time, so work done before the clock existed is not told.
BesideClock::BesideClock() : told_(threadCpuNanoseconds()) { besideThread = true; }

void BesideClock::tell() {
  const long now = threadCpuNanoseconds();
  if (now > told_) besideNanoseconds.fetch_add(now - told_, std::memory_order_relaxed);
  told_ = now;
}

PassClock::PassClock(RunStage decode, bool callerWorks)
    : decode_(decode),
      processStart_(processCpuNanoseconds()),
      besideStart_(besideCpu()),
      stagesStart_(stagesCpu() - besideStagedNanoseconds.load(std::memory_order_relaxed)),
      callerStart_(callerWorks ? threadCpuNanoseconds() : -1) {}

void PassClock::threadEnds() {
  // Adds the thread's whole CPU time, so each thread must call this once, as its last act and
  // before the PassClock is destroyed.
  threads_.fetch_add(threadCpuNanoseconds(), std::memory_order_relaxed);
}

PassClock::~PassClock() {
  long threads = threads_.load(std::memory_order_relaxed);
  // The caller lived before the pass, so only its time since the constructor counts.
  if (callerStart_ >= 0) threads += threadCpuNanoseconds() - callerStart_;
  const long process = processCpuNanoseconds() - processStart_ - (besideCpu() - besideStart_);
  // Read before either note below, since the decode noted there would otherwise count as time the
  // threads had clocked. With 100 ms of process time, 10 beside, 60 in threads and 45 clocked,
  // decode gets 30 and waiting 15.
  const long clocked = stagesCpu() - besideStagedNanoseconds.load(std::memory_order_relaxed) - stagesStart_;
  noteStageCpu(decode_, process - threads);
  noteStageCpu(RunStage::waiting, threads - clocked);
}

#endif

}  // namespace shotscene_internal
