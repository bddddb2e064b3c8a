// The test programs' own main: a test that runs past its limit is named
// and ends its program with the commands it started; a program whose tests
// all skipped says so by its status.
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_run.h"
#include "support/test_support.h"

namespace {

const std::string kProgram = std::string(SHOTSCENE_BUILD_DIR) + "/tests/limited_tests";

struct OutcomeCase {
  const char* what;
  const char* filter;
  int status;
};

class TestProgramStatus : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(TestProgramStatus, TellsFailedSkippedAndPassedApart) {
  const ProgramResult run =
      runProgram({kProgram, std::string("--gtest_filter=") + GetParam().filter}, "", {"SHOTSCENE_TEST_LIMIT=30"});
  EXPECT_EQ(run.exitCode, GetParam().status) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Outcomes, TestProgramStatus,
                         ::testing::Values(OutcomeCase{"passed", "Outcomes.Passes", 0},
                                           OutcomeCase{"all skipped", "Outcomes.Skips", 77},
                                           OutcomeCase{"skipped and passed", "Outcomes.Skips:Outcomes.Passes", 0},
                                           OutcomeCase{"skipped and failed", "Outcomes.Skips:Outcomes.Fails", 1},
                                           OutcomeCase{"passed and failed", "Outcomes.Passes:Outcomes.Fails", 1}),
                         CaseName());

// Running, not only not yet reaped.
bool processRuns(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t state = stat.rfind(')');
  return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
}

// The program leads its own process group, as under CTest.
TEST(TestLimit, EndsATestThatNeverEndsAndTheCommandItStarted) {
  TempDir dir;
  const std::string record = dir.file("child");
  const auto started = std::chrono::steady_clock::now();
  const ProgramResult run = runProgram({"setsid", "--wait", kProgram, "--gtest_filter=Outcomes.NeverEnds"}, "",
                                       {"SHOTSCENE_TEST_LIMIT=2", "LIMITED_TESTS_CHILD=" + record});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(run.exitCode, 124) << run.output;
  EXPECT_NE(run.output.find("[ TIMEOUT  ] Outcomes.NeverEnds ran past its limit of 2 s"), std::string::npos)
      << run.output;
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 20.0);
  const pid_t child = std::stoi(readFile(record));
  for (int i = 0; i < 50 && processRuns(child); ++i) usleep(100000);
  EXPECT_FALSE(processRuns(child)) << "the command the test started outlived it";
}

}  // namespace
