#pragma once
// How far one run has come, and what it had to read twice, for whoever shows
// it (the progress line on a terminal) or measures it (the benchmark). One
// per run, handed to each phase, so that two runs side by side keep apart.
// Noting is one relaxed store: it costs nothing measurable when nobody
// reads, and every note is a no-op without a progress (null).
#include <atomic>
#include <functional>

namespace shotscene_internal {

enum class AnalysisPhase { starting, decoding, transitions, scenes, images, thumbnails };

struct RunProgress {
  std::atomic<int> phase{static_cast<int>(AnalysisPhase::starting)};
  std::atomic<long> framesDecoded{0};
  std::atomic<long> frameTotal{0};
  std::atomic<bool> totalFinal{false};
  std::atomic<long> imagesWritten{0};
  std::atomic<long> imageTotal{0};
  std::atomic<long> framesReadAgain{0};
  // When given, called on the noting thread after each change of phase.
  std::function<void()> phaseNoted;
};

// One reading of a run's progress; the reader only needs each value to be
// whole, not the set of them to be taken at one instant.
struct AnalysisProgress {
  AnalysisPhase phase = AnalysisPhase::starting;
  long framesDecoded = 0;
  long frameTotal = 0;      // 0: not known
  bool totalFinal = false;  // false: the container's count, only an estimate
  long imagesWritten = 0;   // keyframe images done (written or found unreadable)
  long imageTotal = 0;      // keyframe images the run writes
  // Frames decoded again after the one forward decode, because it had not
  // kept what a later step turned out to need; each position once per pass.
  long framesReadAgain = 0;
};

void noteAnalysisPhase(RunProgress* progress, AnalysisPhase phase);
// The container's frame count: the total until the decode knows better.
void noteFrameEstimate(RunProgress* progress, long frames);
void noteFramesDecoded(RunProgress* progress, long frames);
// The decode has ended: the frames it delivered are the total.
void noteFrameTotal(RunProgress* progress, long frames);
void noteImagesWritten(RunProgress* progress, long done, long total);
void noteFramesReadAgain(RunProgress* progress, long frames);

AnalysisProgress readRunProgress(const RunProgress& progress);

}  // namespace shotscene_internal
