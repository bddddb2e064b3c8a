#pragma once
// How far one run has come, and what it had to read twice, for whoever shows
// it (the progress line on a terminal) or measures it (the benchmark), and
// whether whoever follows it asked it to stop. One per run, handed to each
// phase, so that two runs side by side keep apart. Noting is one relaxed
// store: it costs nothing measurable when nobody reads, and every note is a
// no-op without a progress (null).
#include <atomic>
#include <functional>

enum class AnalysisPhase { starting, decoding, transitions, scenes, images, thumbnails };

// Where a run spends its CPU time, each stage summed over every thread that
// works on it. decode holds the codec's own threads, found as what the
// process spent beyond the threads of the run's passes; waiting holds those
// threads' time outside every stage (hand-offs, queues, wake-ups). setup is
// what the run spends before its first frame: opening and probing the video.
enum class RunStage {
  setup,
  decode,
  conversion,
  measure,
  matching,
  colourCounts,
  check,
  scenes,
  imageDecode,
  imageEncode,
  waiting,
};
constexpr int kRunStageCount = static_cast<int>(RunStage::waiting) + 1;

struct RunProgress {
  std::atomic<int> phase{static_cast<int>(AnalysisPhase::starting)};
  std::atomic<long> framesDecoded{0};
  std::atomic<long> frameTotal{0};
  std::atomic<bool> totalFinal{false};
  std::atomic<long> imagesWritten{0};
  std::atomic<long> imageTotal{0};
  std::atomic<long> framesReadAgain{0};
  std::atomic<long> stageNanoseconds[kRunStageCount] = {};
  // CPU time of the threads that work beside the phases (the keyframes read
  // while the decode goes on), so that a phase timed by the whole process
  // leaves it out.
  std::atomic<long> besideNanoseconds{0};
  // Asks the run to stop: its phases look at the next frame, and it ends
  // without results. callerStop, when given, is a flag of the caller's that
  // asks the same.
  std::atomic<bool> stopAsked{false};
  const std::atomic<bool>* callerStop = nullptr;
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

// CPU time in nanoseconds: of the calling thread, and of the whole process
// (every thread, those ended included).
long threadCpuNanoseconds();
long processCpuNanoseconds();

void noteStageCpu(RunProgress* progress, RunStage stage, long nanoseconds);
void noteBesideCpu(RunProgress* progress, long nanoseconds);
long besideCpu(const RunProgress* progress);
// The time the stage clocks of the calling thread have counted so far.
long threadClockedNanoseconds();
void noteThreadClocked(long nanoseconds);
long stageCpu(const RunProgress& progress, RunStage stage);
// The sum over every stage.
long stagesCpu(const RunProgress& progress);
const char* stageName(RunStage stage);

// Adds the calling thread's CPU time over its own lifetime to a stage; a
// clock without a progress reads no time at all.
class StageClock {
 public:
  StageClock(RunProgress* progress, RunStage stage)
      : progress_(progress), stage_(stage), start_(progress ? threadCpuNanoseconds() : 0) {}
  ~StageClock() {
    if (!progress_) return;
    const long spent = threadCpuNanoseconds() - start_;
    noteStageCpu(progress_, stage_, spent);
    noteThreadClocked(spent);
  }
  StageClock(const StageClock&) = delete;
  StageClock& operator=(const StageClock&) = delete;

 private:
  RunProgress* progress_;
  RunStage stage_;
  long start_;
};

// The same for a phase that spreads over threads of its own while no other
// phase runs: the whole process's CPU time over its scope, but for what the
// threads beside it noted meanwhile.
class PhaseClock {
 public:
  PhaseClock(RunProgress* progress, RunStage stage)
      : progress_(progress), stage_(stage), start_(progress ? processCpuNanoseconds() - besideCpu(progress) : 0) {}
  ~PhaseClock() {
    if (progress_) noteStageCpu(progress_, stage_, processCpuNanoseconds() - besideCpu(progress_) - start_);
  }
  PhaseClock(const PhaseClock&) = delete;
  PhaseClock& operator=(const PhaseClock&) = delete;

 private:
  RunProgress* progress_;
  RunStage stage_;
  long start_;
};

// Whether the run was asked to stop; never without a progress.
bool runStopAsked(const RunProgress* progress);
