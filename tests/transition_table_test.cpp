// <base>_transitions.csv: how each shot begins, one row per abrupt cut, per
// gradual candidate the check looked at and per flash, in frame order, with
// the very figures of the analysis; one of the results of shotscene-report
// and of the library's write when asked. shotscene-export reads it for the
// transitions of its timelines when it fits the shot table beside it.
// ctest timeout 120
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <shotscene/shotscene.h>

#include "output/export_csv.h"
#include "output/transition_table.h"
#include "support/export_videos.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "support/transition_frames.h"

using namespace shotscene_internal;

namespace {

namespace fs = std::filesystem;

// A name a spreadsheet would run as a formula, with a comma that must be quoted.
const char* const kVideoName = "=cuts,fade.mkv";
const char* const kBase = "=cuts,fade";
const char* const kHeader =
    "video,kind,first_frame,last_frame,confirmed,verdict,score,steady_share,ends_likeness,decision";

// 130 frames, losslessly: a white flash at frame 21, a cut after frame 40 to a
// picture that darkens steadily over frames 71 to 95: a flash, a cut, a
// rejected candidate beside the cut and a confirmed fade. Made once per
// build tree, then copied.
void writeClip(const std::string& path) {
  const std::string filter =
      "[0]trim=end_frame=40,setpts=PTS-STARTPTS,format=yuv420p[a0];"
      "[2]trim=end_frame=40,setpts=PTS-STARTPTS,format=yuv420p[w];[a0][w]overlay=enable='eq(n,20)'[a];"
      "[1]trim=end_frame=90,setpts=PTS-STARTPTS,format=yuv420p,"
      "geq=lum='lum(X,Y)*(1-0.6*clip((N-30)/25,0,1))':cb='cb(X,Y)':cr='cr(X,Y)'[b];[a][b]concat=n=2:v=1[v]";
  fs::copy_file(ffmpegMadeOnce("-v error -y -f lavfi -i testsrc2=s=320x180:r=25 -f lavfi -i mandelbrot=s=320x180:r=25 "
                               "-f lavfi -i color=c=white:s=320x180:r=25 -filter_complex " + shellQuote(filter) +
                               " -map '[v]' -c:v ffv1",
                               "clip.mkv"),
                path);
}

std::vector<std::vector<std::string>> csvRowsOf(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  EXPECT_TRUE(readCsvRows(text, rows));
  return rows;
}

// The clip, shotscene-report run beside it and the library's analysis of it:
// made on first use.
struct ReportedClip {
  TempDir dir;
  RunResult run;
  shotscene::Analysis analysis;
};

const ReportedClip& reportedClip() {
  static const ReportedClip* const clip = [] {
    auto* made = new ReportedClip();
    writeClip(made->dir.file(kVideoName));
    made->run = runShotsceneReport({kVideoName}, made->dir.path());
    made->analysis = shotscene::analyse(made->dir.file(kVideoName));
    return made;
  }();
  return *clip;
}

std::string expectedFloat(float value) { return value < 0 ? "" : floatCell(value); }

TEST(TransitionTable, HoldsEveryCutCandidateAndFlashOfTheAnalysisInFrameOrder) {
  const ReportedClip& clip = reportedClip();
  ASSERT_EQ(clip.run.exitCode, 0) << clip.run.output;
  const std::string text = readFile(clip.dir.file(std::string(kBase) + "_transitions.csv"));
  EXPECT_EQ(text.rfind(std::string(kHeader) + "\r\n", 0), 0u);
  EXPECT_EQ(occurrences(text, "\r\n"), occurrences(text, "\n")) << "every row ends in CR LF";
  const std::vector<std::vector<std::string>> rows = csvRowsOf(text);
  ASSERT_FALSE(rows.empty());

  // What the library found, as the rows should say it.
  const shotscene::Analysis& a = clip.analysis;
  ASSERT_EQ(a.cuts, std::vector<int>{40}) << "the fixture's cut";
  ASSERT_EQ(a.flashes, std::vector<int>{21}) << "the fixture's flash";
  std::vector<std::vector<std::string>> expected;
  for (int cut : a.cuts) expected.push_back({"cut", std::to_string(cut), std::to_string(cut + 1)});
  bool confirmed = false;
  for (const shotscene::Candidate& c : a.candidates) {
    confirmed = confirmed || c.confirmed;
    expected.push_back({"gradual", std::to_string(c.firstFrame), std::to_string(c.lastFrame), c.confirmed ? "1" : "0",
                        shotscene::verdictName(c.verdict), floatCell(c.score), expectedFloat(c.steadyShare),
                        expectedFloat(c.endsLikeness), c.decision});
  }
  ASSERT_TRUE(confirmed) << "the fade is confirmed";
  for (int flash : a.flashes) expected.push_back({"flash", std::to_string(flash), std::to_string(flash)});
  std::stable_sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) {
    return std::stoi(x[1]) != std::stoi(y[1]) ? std::stoi(x[1]) < std::stoi(y[1]) : std::stoi(x[2]) < std::stoi(y[2]);
  });

  ASSERT_EQ(rows.size(), expected.size() + 1);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r + 1));
    const std::vector<std::string>& row = rows[r];
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(row[0], "'=cuts,fade.mkv") << "the name as text, never a formula";
    const std::vector<std::string>& want = expected[r - 1];
    for (std::size_t f = 0; f < want.size(); ++f) EXPECT_EQ(row[f + 1], want[f]) << "field " << f + 2;
    if (row[1] == "cut") {
      EXPECT_EQ(row[9].rfind("similarity ", 0), 0u) << row[9];
    } else if (row[1] == "flash") {
      EXPECT_EQ(row[9], "taken for a flash: not a cut");
    }
  }
  // Every float cell reads back as the analysis's 32-bit value.
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (rows[r][1] != "gradual") continue;
    EXPECT_EQ(floatCell(std::strtof(rows[r][6].c_str(), nullptr)), rows[r][6]);
  }
}

TEST(TransitionTable, IsTheSameFileFromTheLibrarysWriteAndOnlyWhenAsked) {
  const ReportedClip& clip = reportedClip();
  TempDir out;
  shotscene::write(clip.analysis, out.file("plain"));
  EXPECT_FALSE(fileExists(out.file("plain_transitions.csv"))) << "not asked for";
  shotscene::ResultOptions results;
  results.transitions = true;
  shotscene::write(clip.analysis, out.file("asked"), results);
  EXPECT_EQ(readFile(out.file("asked_transitions.csv")),
            readFile(clip.dir.file(std::string(kBase) + "_transitions.csv")));
}

TEST(TransitionTable, IsOneOfTheReportsResults) {
  TempDir dir;
  writeClip(dir.file("clip.mkv"));
  fs::create_directory(dir.file("clip_transitions.csv"));
  const RunResult run = runShotsceneReport({dir.file("clip.mkv")});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, "Shot segmentation analysis...\nCan not write result files\n");
  EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"clip.mkv", "clip_transitions.csv"}));
}

// ---------------------------------------------------------------- read by the export

// The clip with everything shotscene-report left beside it, in a folder of its own.
struct ReportedFolder {
  TempDir dir;
  std::string video;
  ReportedFolder() {
    for (const fs::directory_entry& entry : fs::directory_iterator(reportedClip().dir.path())) {
      fs::copy_file(entry.path(), dir.file(entry.path().filename().string()));
    }
    video = dir.file(kVideoName);
  }
  std::string result(const std::string& suffix) const { return dir.file(kBase + suffix); }
};

// Each child of the OTIO's video track: its schema, and for a transition its
// two offsets and type; for a clip its range.
std::string otioTrack(const std::string& otio) {
  return python("import json, sys\n"
            "timeline = json.load(open(sys.argv[1], encoding='utf-8'))\n"
            "video = [t for t in timeline['tracks']['children'] if t['kind'] == 'Video'][0]\n"
            "for item in video['children']:\n"
            "    schema = item['OTIO_SCHEMA']\n"
            "    if schema == 'Transition.1':\n"
            "        print(schema, item['in_offset']['value'], item['out_offset']['value'], item['transition_type'])\n"
            "    else:\n"
            "        r = item['source_range']\n"
            "        print(schema, r['start_time']['value'], r['duration']['value'])\n",
                      {otio});
}

// Shots 1-40, 41-81 and 82-130; the fade's window, frames 65 to 94, is 30
// frames long and lies across the border after frame 81: half of it on each side.
const char* const kTrackWithTheFade =
    "Clip.2 0.0 40.0\nClip.2 40.0 41.0\nTransition.1 15.0 15.0 SMPTE_Dissolve\nClip.2 81.0 49.0\n";
const char* const kTrackOfCutsOnly = "Clip.2 0.0 40.0\nClip.2 40.0 41.0\nClip.2 81.0 49.0\n";

TEST(TransitionTableInExports, OtioCarriesTheConfirmedFadeAsATransitionOfItsLength) {
  ASSERT_EQ(reportedClip().run.exitCode, 0);
  ReportedFolder folder;
  ASSERT_EQ(readFile(folder.result("_shots.txt")), readFile(reportedClip().dir.file(std::string(kBase) + "_shots.txt")));
  const ProgramResult run = runExport({folder.video, "otio", "csv"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "") << "the table was read";
  EXPECT_EQ(otioTrack(folder.result("_shots.otio")), kTrackWithTheFade);
}

struct IgnoredCase {
  const char* what;
  const char* from;  // a text of the table, or of the shot table when the case starts with "shots:"
  const char* to;
  const char* reason;  // part of the line on standard error
};

class TransitionTableIgnored : public ::testing::TestWithParam<IgnoredCase> {};

// A table that does not fit the shot table beside it is of another run: the
// timelines carry cuts only, and standard error says why in one line.
TEST_P(TransitionTableIgnored, LeavesTheTimelinesWithCutsOnlyAndSaysWhy) {
  ASSERT_EQ(reportedClip().run.exitCode, 0);
  ReportedFolder folder;
  std::string what = GetParam().from;
  const bool shots = what.rfind("shots:", 0) == 0;
  if (shots) what = what.substr(6);
  const std::string file = folder.result(shots ? "_shots.txt" : "_transitions.csv");
  std::string text = readFile(file);
  const std::size_t at = text.find(what);
  ASSERT_NE(at, std::string::npos) << what;
  text.replace(at, what.size(), GetParam().to);
  writeText(file, text);
  const ProgramResult run = runExport({folder.video, "otio"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(occurrences(run.errors, "\n"), 1u) << run.errors;
  EXPECT_EQ(run.errors.rfind("shotscene-export: " + folder.result("_transitions.csv") + ": ignored", 0), 0u)
      << run.errors;
  EXPECT_NE(run.errors.find(GetParam().reason), std::string::npos) << run.errors;
  EXPECT_EQ(otioTrack(folder.result("_shots.otio")), shots ? "Clip.2 0.0 38.0\nClip.2 38.0 43.0\nClip.2 81.0 49.0\n"
                                                          : kTrackOfCutsOnly);
}

INSTANTIATE_TEST_SUITE_P(
    OtherRuns, TransitionTableIgnored,
    ::testing::Values(IgnoredCase{"of another video", "'=cuts,fade.mkv\",cut", "other.mkv\",cut", "of another video"},
                      IgnoredCase{"a shot table whose first border moved", "shots:1 40 10 19 28\n41 81",
                                  "1 38 10 19 28\n39 81", "does not have"},
                      IgnoredCase{"a confirmed transition across no border", ",gradual,65,94,1,", ",gradual,50,60,1,",
                                  "across no border"},
                      IgnoredCase{"a header of another kind", "steady_share", "steadiness", "not a transitions table"}),
    CaseName());

// With a keyframe image it could not read, a run's table merges its last two
// shots: the border between them, here the fade's, is in the last row.
TEST(TransitionTableInExports, FitsATableThatMergedItsLastTwoShots) {
  ASSERT_EQ(reportedClip().run.exitCode, 0);
  ReportedFolder folder;
  writeText(folder.result("_shots.txt"), "1 40 10 19 28\n41 130 51 61 71\n");
  const ProgramResult run = runExport({folder.video, "otio"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "") << "the table was read";
  EXPECT_EQ(otioTrack(folder.result("_shots.otio")), "Clip.2 0.0 40.0\nClip.2 40.0 90.0\n");
}

TEST(TransitionTableInExports, RowsOfKindsItDoesNotKnowAreSkipped) {
  ASSERT_EQ(reportedClip().run.exitCode, 0);
  ReportedFolder folder;
  std::string text = readFile(folder.result("_transitions.csv"));
  text += "\"'=cuts,fade.mkv\",dropped-cut,60,61,,,,,,a cut the check let go\r\n";
  writeText(folder.result("_transitions.csv"), text);
  const ProgramResult run = runExport({folder.video, "otio"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(otioTrack(folder.result("_shots.otio")), kTrackWithTheFade);
}

TEST(TransitionTableInExports, WithoutItStandardErrorSaysOnceWhereTransitionsComeFrom) {
  ASSERT_EQ(reportedClip().run.exitCode, 0);
  ReportedFolder folder;
  fs::remove(folder.result("_transitions.csv"));
  const ProgramResult run = runExport({folder.video, "otio", "csv", "edl"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "shotscene-export: no " + folder.result("_transitions.csv") +
                            ": the timelines carry cuts only (shotscene-report writes it beside its page)\n");
  EXPECT_EQ(otioTrack(folder.result("_shots.otio")), kTrackOfCutsOnly);
  // Formats without transitions say nothing of them.
  const ProgramResult csv = runExport({folder.video, "csv"});
  EXPECT_EQ(csv.errors, "");
}

}  // namespace
