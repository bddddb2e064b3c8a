/*
 * Runs the work on a second thread while the calling thread waits on a condition variable and
 * hands progress readings to the caller's callback. The flags ended and phaseChanged are shared
 * under one mutex, and each is set before a notify. An exception from either side is held until
 * the thread has been joined and is rethrown only then.
 */
#include "app/monitored_run.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace shotscene_internal {

namespace {

constexpr auto kTellEvery = std::chrono::milliseconds(100);

shotscene::Phase publicPhase(AnalysisPhase phase) {
  switch (phase) {
    case AnalysisPhase::starting:
      return shotscene::Phase::opening;
    case AnalysisPhase::decoding:
      return shotscene::Phase::readingFrames;
    case AnalysisPhase::transitions:
      return shotscene::Phase::checkingTransitions;
    case AnalysisPhase::scenes:
      return shotscene::Phase::groupingScenes;
    case AnalysisPhase::images:
      return shotscene::Phase::writingImages;
    case AnalysisPhase::thumbnails:
      return shotscene::Phase::makingThumbnails;
  }
  return shotscene::Phase::opening;
}

}  // namespace

shotscene::Progress publicProgress(const AnalysisProgress& reading, bool finished) {
  shotscene::Progress progress;
  progress.phase = finished ? shotscene::Phase::finished : publicPhase(reading.phase);
  progress.framesDone = reading.framesDecoded;
  progress.framesTotal = reading.frameTotal;
  progress.totalFinal = reading.totalFinal;
  progress.imagesDone = reading.imagesWritten;
  progress.imagesTotal = reading.imageTotal;
  return progress;
}

void runMonitored(const shotscene::Monitor& monitor, RunProgress& progress, RunStop& stop,
                  const std::function<void()>& work) {
  std::mutex lock;
  std::condition_variable wake;
  bool ended = false;
  bool phaseChanged = false;
  stop.caller = monitor.cancel;
  progress.phaseNoted = [&] {
    {
      std::lock_guard<std::mutex> guard(lock);
      phaseChanged = true;
    }
    wake.notify_one();
  };

  std::exception_ptr workFailure;
  std::thread runner([&] {
    try {
      work();
    } catch (...) {
      workFailure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      ended = true;
    }
    wake.notify_one();
  });

  std::exception_ptr callbackFailure;
  const auto tell = [&](bool finished) {
    // A callback that has thrown is not called again, not even for the last telling.
    if (!monitor.progress || callbackFailure) return;
    try {
      monitor.progress(publicProgress(readRunProgress(progress), finished));
    } catch (...) {
      // The caller cannot take more: the run stops, and the caller gets its own exception back.
      callbackFailure = std::current_exception();
      stop.asked.store(true, std::memory_order_relaxed);
    }
  };
  for (;;) {
    bool done = false;
    {
      std::unique_lock<std::mutex> guard(lock);
      // The flags catch a notify sent before the wait began. Several phase changes between two
      // wakes are told as one.
      wake.wait_for(guard, kTellEvery, [&] { return ended || phaseChanged; });
      done = ended;
      phaseChanged = false;
    }
    if (done) break;
    tell(false);
  }
  runner.join();
  // The hook refers to locals of this call and must not outlive it; after the join no work can be
  // calling it.
  progress.phaseNoted = nullptr;
  // The join makes workFailure readable without the lock. Should the callback throw here, the call
  // fails even though the work succeeded.
  tell(!workFailure);
  if (callbackFailure) std::rethrow_exception(callbackFailure);
  if (workFailure) std::rethrow_exception(workFailure);
}

}  // namespace shotscene_internal
