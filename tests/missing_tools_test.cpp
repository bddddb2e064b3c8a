// On a machine without a browser, a reader of an export format or
// pseudo-terminals the tests that need one skip, saying what is missing,
// instead of failing with a bare exit code. Each case runs a test binary of
// the suite on such a machine: PATH without the program, or /dev/pts hidden
// in a mount namespace of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace {

std::string testBinary(const std::string& name) { return std::string(SHOTSCENE_BUILD_DIR) + "/tests/" + name; }

// The command that runs argv with an empty folder over /dev/pts, seen by it
// alone; empty when this machine cannot make one.
std::vector<std::string> withoutPseudoTerminals(const std::vector<std::string>& argv) {
  std::vector<std::string> command{"/usr/bin/unshare", "--mount", "--propagation", "private",
                                   "/bin/sh",          "-c",      "mount -t tmpfs none /dev/pts && exec \"$@\"",
                                   "sh"};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

bool canHidePseudoTerminals() {
  return runProgram(withoutPseudoTerminals({"/bin/true"})).exitCode == 0;
}

enum class Missing { program, pseudoTerminal };

struct MissingCase {
  const char* what;
  Missing missing;
  const char* binary;
  const char* filter;   // the tests that need what is missing
  std::size_t skipped;  // how many of them
  const char* message;  // what the skip says
};

class MissingTool : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingTool, SkipsTheTestsThatNeedItAndSaysWhatIsMissing) {
  const MissingCase& c = GetParam();
  std::vector<std::string> argv{testBinary(c.binary), std::string("--gtest_filter=") + c.filter};
  std::vector<std::string> environment;
  TempDir empty;
  if (c.missing == Missing::program) {
    environment.push_back("PATH=" + empty.path());
  } else {
    if (!canHidePseudoTerminals()) GTEST_SKIP() << "this machine cannot hide /dev/pts (unshare --mount needs root)";
    argv = withoutPseudoTerminals(argv);
  }
  const ProgramResult run = runProgram(argv, "", environment);
  // Every test it ran skipped: the status CTest shows as skipped, not passed.
  EXPECT_EQ(run.exitCode, 77) << run.output << run.errors;
  EXPECT_EQ(occurrences(run.output, "[  FAILED  ]"), 0u) << run.output;
  const std::string skipped = "[  SKIPPED ] " + std::to_string(c.skipped) + (c.skipped == 1 ? " test" : " tests") +
                              ", listed below:";
  EXPECT_NE(run.output.find(skipped), std::string::npos) << run.output;
  EXPECT_EQ(occurrences(run.output, c.message), c.skipped) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Machines, MissingTool,
    ::testing::Values(
        MissingCase{"no chromium on PATH: the browser test", Missing::program, "report_browser_test", "*", 1,
                    "no chromium on PATH"},
        MissingCase{"no chromium on PATH: the chapter track in a browser", Missing::program, "chapters_test",
                    "ChaptersInBrowser.*", 1, "no chromium on PATH"},
        MissingCase{"no mkvmerge on PATH: Matroska's chapters", Missing::program, "chapters_test",
                    "MatroskaChapters.*", 1, "no mkvmerge on PATH"},
        MissingCase{"no x264 on PATH: the encoder's key frames", Missing::program, "cut_lists_test",
                    "*FallExactlyOnTheShotStarts*", 2, "no x264 on PATH"},
        MissingCase{"no pseudo terminals: the progress line on a terminal", Missing::pseudoTerminal,
                    "progress_line_test", "Terminals/*:Signals/*-*no_terminal*", 6,
                    "no pseudo-terminal on this machine"},
        MissingCase{"no pseudo terminals: the summary on a terminal", Missing::pseudoTerminal, "run_summary_test",
                    "Programs/*-*redirected*", 3, "no pseudo-terminal on this machine"},
        MissingCase{"no pseudo terminals: the split's lines on a terminal", Missing::pseudoTerminal, "export_test",
                    "*OnATerminal*", 1, "no pseudo-terminal on this machine"},
        MissingCase{"no pseudo terminals: the copy's line on a terminal", Missing::pseudoTerminal, "chapters_test",
                    "*OnATerminal*", 1, "no pseudo-terminal on this machine"}),
    CaseName());

}  // namespace
