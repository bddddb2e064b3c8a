#include "records/run_progress.h"

#include <time.h>

void noteAnalysisPhase(RunProgress* progress, AnalysisPhase phase) {
  if (!progress) return;
  const int before = progress->phase.exchange(static_cast<int>(phase), std::memory_order_relaxed);
  if (before != static_cast<int>(phase) && progress->phaseNoted) progress->phaseNoted();
}

void noteFrameEstimate(RunProgress* progress, long frames) {
  if (!progress) return;
  progress->frameTotal.store(frames > 0 ? frames : 0, std::memory_order_relaxed);
  progress->totalFinal.store(false, std::memory_order_relaxed);
}

void noteFramesDecoded(RunProgress* progress, long frames) {
  if (progress) progress->framesDecoded.store(frames, std::memory_order_relaxed);
}

void noteFrameTotal(RunProgress* progress, long frames) {
  if (!progress) return;
  progress->framesDecoded.store(frames, std::memory_order_relaxed);
  progress->frameTotal.store(frames, std::memory_order_relaxed);
  progress->totalFinal.store(true, std::memory_order_relaxed);
}

void noteImagesWritten(RunProgress* progress, long done, long total) {
  if (!progress) return;
  progress->imagesWritten.store(done, std::memory_order_relaxed);
  progress->imageTotal.store(total, std::memory_order_relaxed);
}

void noteFramesReadAgain(RunProgress* progress, long frames) {
  if (progress && frames > 0) progress->framesReadAgain.fetch_add(frames, std::memory_order_relaxed);
}

AnalysisProgress readRunProgress(const RunProgress& progress) {
  AnalysisProgress reading;
  reading.phase = static_cast<AnalysisPhase>(progress.phase.load(std::memory_order_relaxed));
  reading.framesDecoded = progress.framesDecoded.load(std::memory_order_relaxed);
  reading.frameTotal = progress.frameTotal.load(std::memory_order_relaxed);
  reading.totalFinal = progress.totalFinal.load(std::memory_order_relaxed);
  reading.imagesWritten = progress.imagesWritten.load(std::memory_order_relaxed);
  reading.imageTotal = progress.imageTotal.load(std::memory_order_relaxed);
  reading.framesReadAgain = progress.framesReadAgain.load(std::memory_order_relaxed);
  return reading;
}

namespace {

long clockNanoseconds(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return 0;
  return static_cast<long>(now.tv_sec) * 1000000000L + now.tv_nsec;
}

}  // namespace

long threadCpuNanoseconds() { return clockNanoseconds(CLOCK_THREAD_CPUTIME_ID); }

long processCpuNanoseconds() { return clockNanoseconds(CLOCK_PROCESS_CPUTIME_ID); }

void noteStageCpu(RunProgress* progress, RunStage stage, long nanoseconds) {
  if (progress && nanoseconds > 0) {
    progress->stageNanoseconds[static_cast<int>(stage)].fetch_add(nanoseconds, std::memory_order_relaxed);
  }
}

void noteBesideCpu(RunProgress* progress, long nanoseconds) {
  if (progress && nanoseconds > 0) progress->besideNanoseconds.fetch_add(nanoseconds, std::memory_order_relaxed);
}

long besideCpu(const RunProgress* progress) {
  return progress ? progress->besideNanoseconds.load(std::memory_order_relaxed) : 0;
}

namespace {

thread_local long clockedOnThisThread = 0;

}  // namespace

long threadClockedNanoseconds() { return clockedOnThisThread; }

void noteThreadClocked(long nanoseconds) { clockedOnThisThread += nanoseconds; }

long stageCpu(const RunProgress& progress, RunStage stage) {
  return progress.stageNanoseconds[static_cast<int>(stage)].load(std::memory_order_relaxed);
}

long stagesCpu(const RunProgress& progress) {
  long sum = 0;
  for (int s = 0; s < kRunStageCount; ++s) sum += stageCpu(progress, static_cast<RunStage>(s));
  return sum;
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

bool runStopAsked(const RunProgress* progress) {
  if (!progress) return false;
  if (progress->stopAsked.load(std::memory_order_relaxed)) return true;
  return progress->callerStop && progress->callerStop->load(std::memory_order_relaxed);
}
