// The line that ends a completed run when standard error is a terminal: the
// shots, scenes and frames of the result tables, the time taken and where the
// results are; nothing new anywhere when standard error is no terminal.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run_summary.h"
#include "support/program_run.h"
#include "support/terminal_run.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

// A carriage return followed by the control sequence that erases to the end of the line. Its last
// occurrence divides the progress line from whatever was printed after it.
const std::string kClear = "\r\033[K";

// Four shots, two of them alike, in 135 frames: shots, scenes and frames all differ.
const std::string& sharedVideo() {
  // Both statics are set up on the first call, so the cases of one process share a single encoded
  // video. The folder comes first because the lambda that fills the path writes into it.
  static TempDir folder;
  static const std::string path = [] {
    const std::string made = folder.file("clip.avi");
    writeLosslessVideo(made, shotFrames(320, 240, {30, 40, 35, 30}, {1, 2, 1, 3}), 25);
    return made;
  }();
  return path;
}

// What the terminal showed after the last clear of the progress line, its
// line ends as the program wrote them.
std::string afterLastClear(const std::string& terminal) {
  const std::size_t clear = terminal.rfind(kClear);
  // With no clear at all the whole text is kept, so unexpected terminal output still reaches the
  // checks.
  std::string rest = clear == std::string::npos ? terminal : terminal.substr(clear + kClear.size());
  std::string plain;
  for (char c : rest) {
    // A terminal normally turns each newline into a carriage return and a newline; dropping the
    // former lets the text be compared with plain "\n".
    if (c != '\r') plain += c;
  }
  return plain;
}

// "14.2 s": seconds with one decimal.
bool isSecondsText(const std::string& text) {
  const std::size_t point = text.find('.');
  // In "14.2 s" the point is at 2 and the size is 6: four characters from the point on. The size
  // check also keeps the reads at point + 1 and beyond inside the text.
  if (point == 0 || point == std::string::npos || text.size() != point + 4) return false;
  for (std::size_t i = 0; i < point; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return std::isdigit(static_cast<unsigned char>(text[point + 1])) && text.compare(point + 2, 2, " s") == 0;
}

enum class Program { shotscene, report };

struct SummaryCase {
  const char* what;
  Program program;
  bool terminal;
  bool usableVideo;
};

class RunSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(RunSummary, EndsACompletedRunOnATerminalOnly) {
  const SummaryCase& c = GetParam();
  if (c.terminal) {
    const std::string missing = pseudoTerminalMissing();
    // A machine without a pseudo-terminal skips the case instead of failing it; redirected cases
    // never ask for one.
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  TempDir dir;
  const std::string video = dir.file("clip.avi");
  if (c.usableVideo) {
    // Each case works on its own copy because the program writes its results beside the video.
    std::filesystem::copy_file(sharedVideo(), video);
  } else {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // program starts.
    std::ofstream(video) << "not a video";
  }
  const std::string binary = c.program == Program::report ? SHOTSCENE_REPORT_BINARY : SHOTSCENE_BINARY;
  const std::string outputFile = dir.file("output.txt");
  ProgramResult run;
  if (c.terminal) {
    TerminalProgram program({binary, video}, outputFile);
    run = program.finish(60);
    // Here run.output still holds what the terminal showed. It must be moved to errors before the
    // next line replaces it with the standard output collected in the file; after that both
    // branches can be checked alike.
    run.errors = afterLastClear(run.output);
    run.output = readFile(outputFile);
  } else {
    run = runProgram({binary, video});
  }

  if (!c.usableVideo) {
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.output, "Can not load video file\n");
    EXPECT_EQ(run.errors.find("results beside"), std::string::npos) << run.errors;
    return;
  }
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "Shot segmentation analysis...\nScene segmentation analysis...\nCompleted!\n")
      << "standard output as without a terminal";
  if (!c.terminal) {
    EXPECT_EQ(run.errors, "");
    return;
  }
  const std::vector<std::vector<int>> shots = readIntRows(dir.file("clip_shots.txt"), 5);
  const std::vector<std::vector<int>> scenes = readIntRows(dir.file("clip_scenes.txt"), 7);
  // Guards shots.back() below, which is undefined on an empty table.
  ASSERT_FALSE(shots.empty());
  // With equal numbers, a summary that swapped the two counts would pass unnoticed.
  ASSERT_NE(shots.size(), scenes.size()) << "the fixture tells shots from scenes";
  // Frames count from 1, so the end frame in the last shot's row is also the number of frames, 135
  // for the shared video.
  const std::string counts = std::to_string(shots.size()) + " shots, " + std::to_string(scenes.size()) +
                             (scenes.size() == 1 ? " scene, " : " scenes, ") + std::to_string(shots.back()[1]) +
                             " frames in ";
  std::string where = "; results beside " + video + " as " + dir.file("clip") + "_*";
  if (c.program == Program::report) where += ", page " + dir.file("clip_report.html");
  const std::string line = run.errors;
  // The sizes are unsigned: on a shorter line the subtractions below would wrap around. The extra
  // 1 is the closing newline.
  ASSERT_GE(line.size(), counts.size() + where.size() + 1) << line;
  // The time taken can't be known beforehand, so the line is matched from both ends and only the
  // form of what remains between them is checked.
  EXPECT_EQ(line.substr(0, counts.size()), counts) << line;
  EXPECT_EQ(line.substr(line.size() - where.size() - 1), where + "\n") << line;
  EXPECT_TRUE(isSecondsText(line.substr(counts.size(), line.size() - counts.size() - where.size() - 1))) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RunSummary,
    ::testing::Values(
        SummaryCase{"shotscene on a terminal: counts, time and where", Program::shotscene, true, true},
        SummaryCase{"the report on a terminal names its page too", Program::report, true, true},
        SummaryCase{"shotscene redirected: standard error stays empty", Program::shotscene, false, true},
        SummaryCase{"the report redirected: standard error stays empty", Program::report, false, true},
        SummaryCase{"an unusable video on a terminal: no summary", Program::shotscene, true, false}),
    CaseName());

struct TextCase {
  const char* what;
  std::string videoPath;
  // Filled in the order frames, shots, scenes: {6705, 42, 7} reads "42 shots, 7 scenes, 6705
  // frames".
  RunCounts counts;
  double seconds;
  std::string pageName;
  std::string expected;
};

class RunSummaryText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RunSummaryText, SaysWhatWasFoundAndWhere) {
  const TextCase& c = GetParam();
  EXPECT_EQ(runSummaryText(c.videoPath, c.counts, c.seconds, c.pageName), c.expected);
}

// Calling the text function directly allows times no test could wait for: 185.4 is 3 minutes and
// 5.4 seconds, shown as "3 min 05 s", and 3725 is an hour, 2 minutes and 5 seconds, the seconds
// dropped. The result prefix ends before the first point of the file name, so clip.final.mp4 gives
// clip_*. In the last case the two bytes c2 9b are one UTF-8 control character and become one
// question mark; the literal is split after them because the 2 would otherwise be read as part of
// the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, RunSummaryText,
    ::testing::Values(
        TextCase{"seconds with one decimal", "/data/clip.mp4", {6705, 42, 7}, 14.24, "",
                 "42 shots, 7 scenes, 6705 frames in 14.2 s; results beside /data/clip.mp4 as /data/clip_*"},
        TextCase{"one of each in the singular", "a.mp4", {1, 1, 1}, 0.04, "",
                 "1 shot, 1 scene, 1 frame in 0.0 s; results beside a.mp4 as a_*"},
        TextCase{"minutes and seconds past a minute", "clip.final.mp4", {900, 3, 2}, 185.4, "",
                 "3 shots, 2 scenes, 900 frames in 3 min 05 s; results beside clip.final.mp4 as clip_*"},
        TextCase{"hours and minutes past an hour", "film.mkv", {90000, 1200, 140}, 3725, "",
                 "1200 shots, 140 scenes, 90000 frames in 1 h 02 min; results beside film.mkv as film_*"},
        TextCase{"the report's page named", "d/clip.mp4", {350, 5, 2}, 3.0, "d/clip_report.html",
                 "5 shots, 2 scenes, 350 frames in 3.0 s; results beside d/clip.mp4 as d/clip_*, page "
                 "d/clip_report.html"},
        TextCase{"control characters in a name shown, not obeyed", "a\x1b]0;x\x07\xc2\x9b" "2J.mp4", {2, 2, 1},
                 1, "", "2 shots, 1 scene, 2 frames in 1.0 s; results beside a?]0;x??2J.mp4 as a?]0;x??2J_*"}),
    CaseName());

}  // namespace
