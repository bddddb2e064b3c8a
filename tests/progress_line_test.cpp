// The progress line: on standard error when it is a terminal, never anywhere
// else, and never in the way of the standard-output lines. The real binary
// runs under a pseudo-terminal (script from util-linux) and without one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace {

const std::string kCompletedLines =
    "Shot segmentation analysis...\nScene segmentation analysis...\nCompleted!\n";
const std::string kClear = "\r\033[K";

// Long enough that the decode outlasts the first drawing of the line.
void writeLongVideo(const std::string& path) {
  const ProgramResult made =
      runProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25",
                  "-frames:v", "900", "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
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

enum class Terminal { none, standardError, both };

struct ProgressCase {
  const char* what;
  Terminal terminal;
  bool usableVideo;
  std::string expectedOutput;
};

class ProgressLine : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLine, ShowsOnTheTerminalOnlyAndLeavesTheOutputAlone) {
  const ProgressCase& c = GetParam();
  TempDir dir;
  const std::string video = dir.file("film.mp4");
  if (c.usableVideo) {
    writeLongVideo(video);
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
      const ProgramResult run =
          runProgram({"/usr/bin/script", "-qec", command + " >" + shellQuote(outputFile), "/dev/null"});
      EXPECT_EQ(readFile(outputFile), c.expectedOutput);
      // The decoder's own complaints about a broken file are not the line's to judge.
      if (!c.usableVideo) break;
      const std::string terminal = fromTerminal(run.output);
      EXPECT_NE(terminal.find(kClear + "Reading frames: "), std::string::npos) << terminal;
      EXPECT_NE(terminal.find(" frames/s, "), std::string::npos) << terminal;
      ASSERT_GE(terminal.size(), kClear.size());
      EXPECT_EQ(terminal.substr(terminal.size() - kClear.size()), kClear) << "the line is gone at the end";
      break;
    }
    case Terminal::both: {
      const ProgramResult run = runProgram({"/usr/bin/script", "-qec", command, "/dev/null"});
      const std::string terminal = fromTerminal(run.output);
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

}  // namespace
