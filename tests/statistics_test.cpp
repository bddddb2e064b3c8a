// shotscene-report --stats: <base>_stats.csv holds one row per pair of
// adjacent frames with the very numbers of the analysis, in the CSV of the
// exports, and is one of the run's results: placed with the others or not at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <shotscene/shotscene.h>

#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "support/transition_frames.h"

namespace {

namespace fs = std::filesystem;

// A name a spreadsheet would run as a formula, with a comma that must be quoted.
const char* const kVideoName = "=clip,1.avi";

// Two shots with a cut, then a cross-fade into a third: cuts and a gradual
// candidate. Made once per build tree, then copied.
void writeClip(const std::string& path) {
  static const std::string made = madeOnce("two shots, a cut and a cross-fade", [](const std::string& folder) {
                                    std::vector<cv::Mat> frames = shotFrames(320, 240, {30, 30}, {31, 32});
                                    const cv::Mat last = frames.back().clone();
                                    const cv::Mat next = texturedFrame(320, 240, 33);
                                    for (const cv::Mat& frame : crossFadeFrames(last, next, 24))
                                      frames.push_back(frame);
                                    for (int f = 0; f < 30; ++f) frames.push_back(next.clone());
                                    writeLosslessVideo(folder + "/clip.avi", frames, 25);
                                  }) +
                                  "/clip.avi";
  fs::copy_file(made, path);
}

// The fields of one CSV line, quotes taken off.
std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The clip, shotscene-report --stats run beside it and the library's analysis of
// it: made on first use, so that a test that needs none of them pays nothing.
struct ReportedClip {
  TempDir dir;
  ProgramResult run;
  shotscene::Analysis analysis;
};

const ReportedClip& reportedClip() {
  static const ReportedClip* const clip = [] {
    auto* made = new ReportedClip();
    writeClip(made->dir.file(kVideoName));
    made->run = runProgram({SHOTSCENE_REPORT_BINARY, "--stats", kVideoName}, made->dir.path());
    made->analysis = shotscene::analyse(made->dir.file(kVideoName));
    return made;
  }();
  return *clip;
}

TEST(StatisticsFile, HoldsARowPerPairWithTheNumbersOfTheAnalysis) {
  const ProgramResult& run = reportedClip().run;
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_EQ(run.output, "Shot segmentation analysis...\nScene segmentation analysis...\nCompleted!\n");
  const std::string text = readFile(reportedClip().dir.file("=clip,1_stats.csv"));
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find("\r\n", from);
    ASSERT_NE(end, std::string::npos) << "every row ends in CR LF";
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "video,frame,next_frame,hist_correlation,hist_bhatt_similarity,match_ratio_earlier,match_ratio_later,"
            "similarity,smoothed_similarity,verdict");
  const shotscene::Analysis& analysis = reportedClip().analysis;
  ASSERT_EQ(lines.size(), analysis.pairs.size() + 1);
  ASSERT_EQ(analysis.pairs.size(), 113u);
  std::vector<std::string> verdicts(analysis.pairs.size());
  for (const shotscene::Candidate& c : analysis.candidates) verdicts.at(c.pair) = shotscene::verdictName(c.verdict);
  ASSERT_FALSE(analysis.candidates.empty()) << "the fade gives a candidate";
  for (std::size_t i = 0; i < analysis.pairs.size(); ++i) {
    SCOPED_TRACE("pair " + std::to_string(i));
    EXPECT_EQ(lines[i + 1].rfind("\"'=clip,1.avi\",", 0), 0u) << "the name quoted, and no formula";
    const std::vector<std::string> fields = csvFields(lines[i + 1]);
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields[1], std::to_string(i + 1));
    EXPECT_EQ(fields[2], std::to_string(i + 2));
    const shotscene::PairScores& pair = analysis.pairs[i];
    const float expected[] = {pair.histCorrelation, pair.histBhattSimilarity, pair.matchRatioEarlier,
                              pair.matchRatioLater, pair.similarity, analysis.curve[i].smoothedSimilarity};
    for (int f = 0; f < 6; ++f) {
      EXPECT_EQ(std::strtof(fields[3 + f].c_str(), nullptr), expected[f]) << "column " << 3 + f;
    }
    EXPECT_EQ(fields[9], verdicts[i]);
  }
}

TEST(StatisticsFile, IsOneOfTheRunsResults) {
  TempDir dir;
  writeClip(dir.file("clip.avi"));
  fs::create_directory(dir.file("clip_stats.csv"));
  const ProgramResult run = runProgram({SHOTSCENE_REPORT_BINARY, "--stats", dir.file("clip.avi")});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, "Shot segmentation analysis...\nCan not write result files\n");
  EXPECT_EQ(run.errors.rfind(dir.file("clip_stats.csv") + ": ", 0), 0u) << run.errors;
  EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"clip.avi", "clip_stats.csv"}));
}

}  // namespace
