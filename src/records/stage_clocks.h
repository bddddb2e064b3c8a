#pragma once
// Where a run spends its CPU time, stage by stage, for the benchmark that
// tells it (bench/stage_times_bench). Only a build that defines
// SHOTSCENE_STAGE_CLOCKS counts: in every other build each clock below is
// an empty object and the loops carry no clock reading at all. The counts
// are the process's, summed over every thread that works on a stage; the
// benchmark runs one video at a time.
#include <atomic>

namespace shotscene_internal {

enum class RunStage {
  setup,         // before the first frame: opening and probing the video
  decode,        // the forward decode, with the codec's own threads
  conversion,
  measure,
  matching,
  colourCounts,
  check,
  scenes,
  imageDecode,   // the decode of a pass over frames at positions
  imageEncode,
  waiting,       // a pass's threads outside every stage: hand-offs, queues, wake-ups
};
constexpr int kRunStageCount = static_cast<int>(RunStage::waiting) + 1;

// CPU time in nanoseconds of each stage counted so far; 0 without clocks.
long stageCpu(RunStage stage);
// The sum over every stage.
long stagesCpu();
void resetStageCpu();
const char* stageName(RunStage stage);

// CPU time in nanoseconds: of the calling thread, and of the whole process
// (every thread, those ended included).
long threadCpuNanoseconds();
long processCpuNanoseconds();

#if defined(SHOTSCENE_STAGE_CLOCKS)

void noteStageCpu(RunStage stage, long nanoseconds);
// The CPU time the threads beside the phases told so far (below).
long besideCpu();

// For a thread that works beside the phases (the keyframes read while the
// decode goes on): its time, told as it goes, is left out of every phase and
// pass the whole process's time clocks meanwhile.
class BesideClock {
 public:
  BesideClock();
  // Tells the time since the last call.
  void tell();

 private:
  long told_;
};

// Adds the calling thread's CPU time over its scope to a stage.
class StageClock {
 public:
  explicit StageClock(RunStage stage) : stage_(stage), start_(threadCpuNanoseconds()) {}
  ~StageClock() { noteStageCpu(stage_, threadCpuNanoseconds() - start_); }
  StageClock(const StageClock&) = delete;
  StageClock& operator=(const StageClock&) = delete;

 private:
  RunStage stage_;
  long start_;
};

// The same for a phase that spreads over threads of its own while no other
// phase runs: the whole process's CPU time over its scope, but for what the
// threads beside it told meanwhile.
class PhaseClock {
 public:
  explicit PhaseClock(RunStage stage) : stage_(stage), start_(processCpuNanoseconds() - besideCpu()) {}
  ~PhaseClock() { noteStageCpu(stage_, processCpuNanoseconds() - besideCpu() - start_); }
  PhaseClock(const PhaseClock&) = delete;
  PhaseClock& operator=(const PhaseClock&) = delete;

 private:
  RunStage stage_;
  long start_;
};

// A pass over the frames on threads of its own: what its threads spent
// outside the stages they clock is waiting, and what the process spent
// beyond its threads and those beside it (the decoding thread and the
// codec's) is the decode.
class PassClock {
 public:
  // callerWorks: the calling thread is one of the pass's threads from here on.
  PassClock(RunStage decode, bool callerWorks);
  ~PassClock();
  PassClock(const PassClock&) = delete;
  PassClock& operator=(const PassClock&) = delete;
  // Called by each thread of the pass as it ends: its CPU time over its life.
  void threadEnds();

 private:
  RunStage decode_;
  long processStart_;
  long besideStart_;
  long stagesStart_;
  long callerStart_;  // -1: the caller is not one of the pass's threads
  std::atomic<long> threads_{0};
};

#else

inline void noteStageCpu(RunStage, long) {}

// Empty: a clock in scope is no unused variable, and compiles to nothing.
class BesideClock {
 public:
  void tell() {}
};

class StageClock {
 public:
  explicit StageClock(RunStage) {}
  ~StageClock() {}
};

class PhaseClock {
 public:
  explicit PhaseClock(RunStage) {}
  ~PhaseClock() {}
};

class PassClock {
 public:
  PassClock(RunStage, bool) {}
  ~PassClock() {}
  void threadEnds() {}
};

#endif

}  // namespace shotscene_internal
