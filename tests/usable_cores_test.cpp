// The analysis sizes its pools from the cores the process may use, so a run
// pinned to a share of the machine keeps to it, with the same results.
#include "video/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"
#include "video/thread_budget.h"

using namespace shotscene_internal;

namespace {

// Pid 0 asks for the calling thread's own mask. The ids come back ascending but may have gaps: a
// mask of cores 2 and 5 gives {2, 5}.
std::vector<int> allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// Pins the calling thread to the first `count` allowed cores while it lives.
class PinnedTo {
 public:
  // `count` must not exceed the number of allowed cores, as `cpus[c]` is not bounds-checked. The
  // old mask is saved before it is narrowed, so the destructor can put it back.
  explicit PinnedTo(int count) {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t set;
    CPU_ZERO(&set);
    const std::vector<int> cpus = allowedCpus();
    // Takes ids from the allowed list, not 0 to count - 1, which may lie outside the process's
    // share.
    for (int c = 0; c < count; ++c) CPU_SET(cpus[c], &set);
    sched_setaffinity(0, sizeof set, &set);
  }
  ~PinnedTo() { sched_setaffinity(0, sizeof saved_, &saved_); }

 private:
  cpu_set_t saved_;
};

struct PoolCase {
  const char* what;
  int cores;
  // The cases fit max(2, cores - 1): 1 gives 2, 3 gives 2, 5 gives 4, 8 gives 7.
  int expectedWorkers;
};

class PoolFollowsCores : public ::testing::TestWithParam<PoolCase> {};

TEST_P(PoolFollowsCores, SizesWorkersFromTheAffinitySet) {
  const PoolCase& c = GetParam();
  // Must come before the pinning, which would index past the list on a smaller machine.
  if (static_cast<int>(allowedCpus().size()) < c.cores)
    GTEST_SKIP() << "needs " << c.cores << " usable cores";
  // Needs a name: a temporary would restore the mask before the expectations run.
  PinnedTo pinned(c.cores);
  EXPECT_EQ(usableCores(), c.cores);
  EXPECT_EQ(runThreadBudget().frameWorkers, c.expectedWorkers);
}

INSTANTIATE_TEST_SUITE_P(Shares, PoolFollowsCores,
                         ::testing::Values(PoolCase{"one core still gets two workers", 1, 2},
                                           PoolCase{"three cores: two workers beside the decoder", 3, 2},
                                           PoolCase{"five cores: four workers", 5, 4},
                                           PoolCase{"eight cores: seven workers", 8, 7}),
                         CaseName());

// The fixed order lets two runs be compared file by file.
std::vector<std::string> resultFiles(const std::string& base) {
  return {readFile(base + "_shots.txt"), readFile(base + "_shots.srt"), readFile(base + "_scenes.txt"),
          readFile(base + "_scenes.srt")};
}

TEST(PinnedRun, GivesTheSameResultFilesAsAnUnpinnedOne) {
  TempDir dir;
  const std::vector<cv::Mat> frames = shotFrames(160, 120, {30, 25, 40, 30, 35}, {1, 2, 3, 1, 4});
  writeLosslessVideo(dir.file("free.avi"), frames, 25);
  // A second copy under its own name keeps the two runs' result files apart.
  writeLosslessVideo(dir.file("pinned.avi"), frames, 25);
  ASSERT_EQ(runProgram({SHOTSCENE_BINARY, dir.file("free.avi")}).exitCode, 0);
  const std::string firstCore = std::to_string(allowedCpus().front());
  const ProgramResult pinned =
      runProgram({"/usr/bin/taskset", "-c", firstCore, SHOTSCENE_BINARY, dir.file("pinned.avi")});
  ASSERT_EQ(pinned.exitCode, 0) << pinned.errors;
  const std::vector<std::string> free = resultFiles(dir.file("free"));
  // Rules out a match between results that hold no shots or just one.
  EXPECT_GT(readIntRows(dir.file("free_shots.txt"), 5).size(), 1u);
  EXPECT_EQ(resultFiles(dir.file("pinned")), free);
}

}  // namespace
