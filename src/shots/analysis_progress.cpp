/*
 * Keeps the progress in process-wide atomics that the note functions overwrite and
 * readAnalysisProgress copies into one struct. The frame total begins as an estimate and is marked
 * final once the decode has ended.
 */
#include "shots/analysis_progress.h"

#include <atomic>

namespace {

// One run per process; the reader only needs each value to be whole, not the
// set of them to be taken at one instant.
std::atomic<int> phaseNow{static_cast<int>(AnalysisPhase::starting)};
std::atomic<long> framesDecodedNow{0};
std::atomic<long> frameTotalNow{0};
std::atomic<bool> totalFinalNow{false};
std::atomic<long> imagesWrittenNow{0};
std::atomic<long> imageTotalNow{0};

}  // namespace

void noteAnalysisPhase(AnalysisPhase phase) {
  phaseNow.store(static_cast<int>(phase), std::memory_order_relaxed);
}

void noteFrameEstimate(long frames) {
  // A count of zero or less is stored as 0, which readers take as not known.
  frameTotalNow.store(frames > 0 ? frames : 0, std::memory_order_relaxed);
  totalFinalNow.store(false, std::memory_order_relaxed);
}

void noteFramesDecoded(long frames) { framesDecodedNow.store(frames, std::memory_order_relaxed); }

void noteFrameTotal(long frames) {
  // The decoded count is set too, so both agree at the end: if 950 was noted last and 1000 frames
  // came, both become 1000.
  framesDecodedNow.store(frames, std::memory_order_relaxed);
  frameTotalNow.store(frames, std::memory_order_relaxed);
  totalFinalNow.store(true, std::memory_order_relaxed);
}

void noteImagesWritten(long done, long total) {
  imagesWrittenNow.store(done, std::memory_order_relaxed);
  imageTotalNow.store(total, std::memory_order_relaxed);
}

AnalysisProgress readAnalysisProgress() {
  // A read that falls between the stores of noteFrameTotal can return the new total with
  // totalFinal still false.
  AnalysisProgress progress;
  progress.phase = static_cast<AnalysisPhase>(phaseNow.load(std::memory_order_relaxed));
  progress.framesDecoded = framesDecodedNow.load(std::memory_order_relaxed);
  progress.frameTotal = frameTotalNow.load(std::memory_order_relaxed);
  progress.totalFinal = totalFinalNow.load(std::memory_order_relaxed);
  progress.imagesWritten = imagesWrittenNow.load(std::memory_order_relaxed);
  progress.imageTotal = imageTotalNow.load(std::memory_order_relaxed);
  return progress;
}
