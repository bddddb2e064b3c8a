// The progress line: on standard error when it is a terminal, never anywhere
// else, and never in the way of the standard-output lines. The real binary
// runs under a pseudo-terminal (script from util-linux, or one of the test's
// own) and without one.
// ctest label slow: Terminals/ProgressLine.*:Signals/ProgressLineInterrupted.*
// ctest timeout 120
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/progress_line.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/terminal_run.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

const std::string kCompletedLines =
    "Shot segmentation analysis...\nScene segmentation analysis...\nCompleted!\n";
const std::string kClear = "\r\033[K";

// Long enough that the decode outlasts the first drawing of the line (not
// the rate's, on many cores: see onOneCore); made once for every case and
// copied by each. No case reads what it shows, so
// the encoder's fast preset does (the run finds the same one shot in it).
const std::string& sharedLongVideo() {
  static const std::string path = [] {
    const std::vector<std::string> command{"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc2=s=640x360:r=25", "-frames:v", "900", "-c:v", "libx264",
                                           "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    std::string key;
    for (const std::string& word : command) key += word + " ";
    return madeOnce(key, [&](const std::string& folder) {
             std::vector<std::string> argv = command;
             argv.push_back(folder + "/film.mp4");
             const ProgramResult made = runProgram(argv);
             ASSERT_EQ(made.exitCode, 0) << made.errors;
           }) + "/film.mp4";
  }();
  return path;
}

// What the terminal received, its line ends as written by the program.
std::string fromTerminal(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
  }
  return plain;
}

bool startsDrawing(const std::string& text, std::size_t at) {
  for (const char* phase : {"Opening", "Reading", "Checking", "Grouping", "Writing"}) {
    if (text.compare(at, std::string(phase).size(), phase) == 0) return true;
  }
  return false;
}

// The terminal's text without the progress line's drawings: each drawing is a
// clear followed by the line, up to the next clear or line end; a clear alone
// goes too.
std::string withoutDrawings(const std::string& text) {
  std::string shown;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, kClear.size(), kClear) != 0) {
      shown += text[at++];
      continue;
    }
    at += kClear.size();
    if (!startsDrawing(text, at)) continue;
    while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
  }
  return shown;
}

// The terminal's text without the line that ends a completed run there (what
// was found and where), which follows the progress line once it is cleared.
std::string withoutSummary(const std::string& text) {
  if (text.size() < 2 || text.back() != '\n') return text;
  // It starts a line, or follows the clear that takes the progress line away.
  const std::size_t lineEnd = text.rfind('\n', text.size() - 2);
  const std::size_t clear = text.rfind(kClear);
  std::size_t from = lineEnd == std::string::npos ? 0 : lineEnd + 1;
  if (clear != std::string::npos && clear + kClear.size() > from) from = clear + kClear.size();
  const std::string line = text.substr(from);
  const bool summary = line[0] >= '0' && line[0] <= '9' && line.find(" shot") != std::string::npos &&
                       line.find("; results beside ") != std::string::npos;
  return summary ? text.substr(0, from) : text;
}

enum class Terminal { none, standardError, both };

struct ProgressCase {
  const char* what;
  Terminal terminal;
  bool usableVideo;
  std::string expectedOutput;
};

// The rate is drawn only once the decode has run a while; on many cores this
// video decodes sooner than that, so the case that reads the rate runs the
// program on one of the test's own cores.
std::string onOneCore() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "";
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) return "/usr/bin/taskset -c " + std::to_string(cpu) + " ";
  }
  return "";
}

class ProgressLine : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLine, ShowsOnTheTerminalOnlyAndLeavesTheOutputAlone) {
  const ProgressCase& c = GetParam();
  if (c.terminal != Terminal::none) {
    const std::string missing = pseudoTerminalMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  TempDir dir;
  const std::string video = dir.file("film.mp4");
  if (c.usableVideo) {
    std::filesystem::copy_file(sharedLongVideo(), video);
  } else {
    std::ofstream(video) << "not a video";
  }
  const std::string outputFile = dir.file("output.txt");
  const std::string command = shellQuote(SHOTSCENE_BINARY) + " " + shellQuote(video);
  switch (c.terminal) {
    case Terminal::none: {
      const ProgramResult run = runProgram({SHOTSCENE_BINARY, video});
      EXPECT_EQ(run.output, c.expectedOutput);
      if (c.usableVideo) {
        EXPECT_EQ(run.errors, "") << "nothing on standard error when it is a file";
      }
      break;
    }
    case Terminal::standardError: {
      const ProgramResult run = runProgram(
          {"/usr/bin/script", "-qec", onOneCore() + command + " >" + shellQuote(outputFile), "/dev/null"});
      EXPECT_EQ(readFile(outputFile), c.expectedOutput);
      // The decoder's own complaints about a broken file are not the line's to judge.
      if (!c.usableVideo) break;
      const std::string terminal = withoutSummary(fromTerminal(run.output));
      EXPECT_NE(terminal.find(kClear + "Reading frames: "), std::string::npos) << terminal;
      EXPECT_NE(terminal.find(" frames/s, "), std::string::npos) << terminal;
      ASSERT_GE(terminal.size(), kClear.size());
      EXPECT_EQ(terminal.substr(terminal.size() - kClear.size()), kClear) << "the line is gone at the end";
      break;
    }
    case Terminal::both: {
      const ProgramResult run = runProgram({"/usr/bin/script", "-qec", command, "/dev/null"});
      const std::string terminal = withoutSummary(fromTerminal(run.output));
      EXPECT_EQ(withoutDrawings(terminal), c.expectedOutput) << terminal;
      EXPECT_NE(terminal.find(kClear + "Reading frames: "), std::string::npos) << terminal;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ProgressLine,
    ::testing::Values(
        ProgressCase{"no terminal: standard error stays empty", Terminal::none, true, kCompletedLines},
        ProgressCase{"standard error a terminal: the line shows there, the output file is unchanged",
                     Terminal::standardError, true, kCompletedLines},
        ProgressCase{"both on the terminal: every output line starts on a cleared line", Terminal::both, true,
                     kCompletedLines},
        ProgressCase{"unusable video, standard error a terminal: only its one output line",
                     Terminal::standardError, false, "Can not load video file\n"}),
    CaseName());

enum class Interrupt { interruptSignal, terminateSignal, ctrlCTyped };

struct InterruptCase {
  const char* what;
  Interrupt how;
  int exitCode;  // as a shell shows it: 128 + the signal
};

class ProgressLineInterrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(ProgressLineInterrupted, ClearsTheLineThenEndsByTheSignal) {
  const std::string missing = pseudoTerminalMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const InterruptCase& c = GetParam();
  TempDir dir;
  const std::string video = dir.file("film.mp4");
  std::filesystem::copy_file(sharedLongVideo(), video);
  TerminalProgram run({SHOTSCENE_BINARY, video}, dir.file("output.txt"));
  ASSERT_TRUE(run.waitFor(kClear + "Reading frames: ", 30)) << "the line never showed";
  switch (c.how) {
    case Interrupt::interruptSignal: run.signal(SIGINT); break;
    case Interrupt::terminateSignal: run.signal(SIGTERM); break;
    case Interrupt::ctrlCTyped: run.type("\x03"); break;
  }
  const ProgramResult ended = run.finish(30);
  EXPECT_EQ(ended.exitCode, c.exitCode) << ended.errors;
  const std::string& terminal = ended.output;
  ASSERT_GE(terminal.size(), kClear.size());
  EXPECT_EQ(terminal.substr(terminal.size() - kClear.size()), kClear)
      << "the last bytes on the terminal clear the line: " << terminal.substr(terminal.size() - 80);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ProgressLineInterrupted,
    ::testing::Values(InterruptCase{"SIGINT sent to the run", Interrupt::interruptSignal, 130},
                      InterruptCase{"SIGTERM sent to the run", Interrupt::terminateSignal, 143},
                      InterruptCase{"Ctrl C typed at the terminal", Interrupt::ctrlCTyped, 130}),
    CaseName());

AnalysisProgress imagePhase(long done, long total) {
  AnalysisProgress progress;
  progress.phase = AnalysisPhase::images;
  progress.imagesWritten = done;
  progress.imageTotal = total;
  return progress;
}

struct TextCase {
  const char* what;
  AnalysisProgress progress;
  double decodeSeconds;
  double phaseSeconds;
  std::string expected;
};

class ProgressLineText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ProgressLineText, TellsThePhaseAndHowFarItIs) {
  const TextCase& c = GetParam();
  EXPECT_EQ(progressLineText(c.progress, c.decodeSeconds, c.phaseSeconds), c.expected);
}

AnalysisProgress decoding(long done, long total, bool final) {
  AnalysisProgress progress;
  progress.phase = AnalysisPhase::decoding;
  progress.framesDecoded = done;
  progress.frameTotal = total;
  progress.totalFinal = final;
  return progress;
}

INSTANTIATE_TEST_SUITE_P(
    Phases, ProgressLineText,
    ::testing::Values(
        TextCase{"images: none written yet, no time left guessed", imagePhase(0, 40), 0, 1.0,
                 "Writing keyframe images: 0 of 40 (0%)"},
        TextCase{"images: a quarter in 3 s leaves 9 s", imagePhase(10, 40), 0, 3.0,
                 "Writing keyframe images: 10 of 40 (25%), 0:09 left"},
        TextCase{"images: all written, nothing left", imagePhase(40, 40), 0, 5.0,
                 "Writing keyframe images: 40 of 40 (100%)"},
        TextCase{"images: none asked for yet, the time in the phase", imagePhase(0, 0), 0, 3.0,
                 "Writing keyframe images, 0:03"},
        TextCase{"decoding: frames of the container's count, rate and time left", decoding(250, 1000, false), 2.0,
                 2.0, "Reading frames: 250 of ~1000 (25%), 125 frames/s, 0:06 left"}),
    CaseName());

}  // namespace
