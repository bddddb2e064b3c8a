/*
 * Keeps a run's progress in separate relaxed atomics, which the phases write and a reader copies
 * into a plain snapshot. Relaxed order suffices because each value is read for itself; a snapshot
 * may mix values from different moments.
 */
#include "records/run_progress.h"

namespace shotscene_internal {

void noteAnalysisPhase(RunProgress* progress, AnalysisPhase phase) {
  if (!progress) return;
  // The exchange stores the new phase and returns the old one in a single step, so noting the same
  // phase again does not call back.
  const int before = progress->phase.exchange(static_cast<int>(phase), std::memory_order_relaxed);
  if (before != static_cast<int>(phase) && progress->phaseNoted) progress->phaseNoted();
}

void noteFrameEstimate(RunProgress* progress, long frames) {
  if (!progress) return;
  // A count of zero or below is stored as 0, which readers take as not known.
  progress->frameTotal.store(frames > 0 ? frames : 0, std::memory_order_relaxed);
  progress->totalFinal.store(false, std::memory_order_relaxed);
}

void noteFramesDecoded(RunProgress* progress, long frames) {
  if (progress) progress->framesDecoded.store(frames, std::memory_order_relaxed);
}

void noteFrameTotal(RunProgress* progress, long frames) {
  if (!progress) return;
  // Sets the decoded count to the total as well, so the two agree once decoding has ended.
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
  // Adds up over calls, where the other counts are overwritten with the latest figure.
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

}  // namespace shotscene_internal
