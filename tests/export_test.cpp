// ctest processes 2: ExportSplit
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "output/export_edl.h"
#include "output/export_otio.h"
#include "output/export_timecode.h"
#include "output/subtitle_timeline.h"
#include "support/avi_chunks.h"
#include "support/export_videos.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/terminal_run.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace fs = std::filesystem;

namespace {

// It differs from the 124 that `timeout` returns in runExport, so a hung export cannot pass for
// one that reported an error.
constexpr int kExitFailure = 255;  // -1 as the shell sees it

// ---------------------------------------------------------------- timecode

struct TimecodeCase {
  // Each parameter struct below opens with such a label in plain words, and each instantiation
  // hands CaseName() to googletest as its name generator.
  const char* what;
  float fps;
  // An edge is a boundary between frames, counted from 0. A shot of frames first to last, numbered
  // from 1, runs from edge first - 1 to edge last, so shot 25-86000 lies between edges 24 and
  // 86000.
  long long edge;
  // The last separator is part of what is tested: ';' before the frames marks a drop-frame label,
  // ':' a plain count.
  const char* expected;
};

class Timecode : public ::testing::TestWithParam<TimecodeCase> {};

// The rate goes through timecodeRate first, because only its result says whether labels are
// skipped. Edge 3598 at 29.97 shows the count: minutes one and two skip two labels each, so the
// label is 3598 + 4 = 3602, which is two minutes of 1800 and 2 frames, 00:02:00;02.
TEST_P(Timecode, LabelsTheFrameEdge) {
  EXPECT_EQ(timecodeText(GetParam().edge, timecodeRate(GetParam().fps)), GetParam().expected);
}

// Worked by hand: at 29.97 the labels ;00 and ;01 of every minute but each
// tenth are skipped (;00 to ;03 at 59.94); 23.976 counts 24 plainly.
INSTANTIATE_TEST_SUITE_P(
    Rates, Timecode,
    ::testing::Values(
        TimecodeCase{"start", 29.97f, 0, "00:00:00;00"},
        TimecodeCase{"last label of the first minute", 29.97f, 1799, "00:00:59;29"},
        TimecodeCase{"first minute skips two labels", 29.97f, 1800, "00:01:00;02"},
        TimecodeCase{"second minute skips two more", 29.97f, 3598, "00:02:00;02"},
        TimecodeCase{"last label before the tenth minute", 29.97f, 17981, "00:09:59;29"},
        TimecodeCase{"tenth minute keeps its labels", 29.97f, 17982, "00:10:00;00"},
        TimecodeCase{"the tenth minute has all its labels", 29.97f, 17982 + 1799, "00:10:59;29"},
        TimecodeCase{"eleventh minute skips again", 29.97f, 17982 + 1800, "00:11:00;02"},
        TimecodeCase{"one hour of drop frame", 29.97f, 107892, "01:00:00;00"},
        TimecodeCase{"59.94 skips four labels", 59.94f, 3600, "00:01:00;04"},
        TimecodeCase{"59.94 tenth minute", 59.94f, 35964, "00:10:00;00"},
        TimecodeCase{"25 fps hour", 25, 90000, "01:00:00:00"},
        TimecodeCase{"25 fps frames", 25, 90024, "01:00:00:24"},
        TimecodeCase{"23.976 counts 24 a second", 23.976f, 86400, "01:00:00:00"},
        TimecodeCase{"23.976 frames", 23.976f, 47, "00:00:01:23"},
        TimecodeCase{"30 fps does not drop", 30, 1800, "00:01:00:00"},
        TimecodeCase{"hours past 99 widen", 25, 25LL * 3600 * 100, "100:00:00:00"}),
    CaseName());

struct RateCase {
  const char* what;
  float fps;
  // Labels in one timecode second, a whole number even where the real rate is not: 23.976 counts
  // 24 and 12.5 counts 13.
  int framesPerSecond;
  // True in the cases for 29.97 and 59.94 only. 23.976, 47.952 and 119.88 are fractional too, but
  // count without skipping.
  bool dropFrame;
  // The rate as a double, which is finer than the float a video's rate arrives in.
  double exactRate;
};

class RateFamily : public ::testing::TestWithParam<RateCase> {};

// All three comparisons are exact. A float of 30000/1001 merely widened to double is not equal to
// 30000.0 / 1001, so the last check fails unless timecodeRate puts the fraction itself in place of
// the float it was given.
TEST_P(RateFamily, TakesTheFloatRateToTheRateItStandsFor) {
  const TimecodeRate rate = timecodeRate(GetParam().fps);
  EXPECT_EQ(rate.framesPerSecond, GetParam().framesPerSecond);
  EXPECT_EQ(rate.dropFrame, GetParam().dropFrame);
  EXPECT_EQ(rate.exactRate, GetParam().exactRate);
}

// The NTSC inputs are fractions narrowed to float, and their expected rates are the same fractions
// in double. 24.99 guards the other side: it lies near 25 but must not be pulled to it, and its
// expected value is the widened float, because the double literal 24.99 is a slightly different
// number.
INSTANTIATE_TEST_SUITE_P(
    Rates, RateFamily,
    ::testing::Values(RateCase{"29.97 drops frames", static_cast<float>(30000.0 / 1001), 30, true,
                               30000.0 / 1001},
                      RateCase{"59.94 drops frames", static_cast<float>(60000.0 / 1001), 60, true,
                               60000.0 / 1001},
                      RateCase{"23.976 counts 24 without dropping",
                               static_cast<float>(24000.0 / 1001), 24, false, 24000.0 / 1001},
                      RateCase{"47.952 counts 48 without dropping",
                               static_cast<float>(48000.0 / 1001), 48, false, 48000.0 / 1001},
                      RateCase{"119.88 counts 120 without dropping",
                               static_cast<float>(120000.0 / 1001), 120, false, 120000.0 / 1001},
                      RateCase{"25 is whole", 25, 25, false, 25},
                      RateCase{"an odd rate stays as read", 12.5f, 13, false, 12.5},
                      RateCase{"a hundredth off a whole rate stays as read", 24.99f, 25, false,
                               static_cast<double>(24.99f)}),
    CaseName());

// The clock the exports share with the subtitle timelines: a shot's end time
// is the text its .srt block ends with.
TEST(ExportClock, EndTimesReadAsTheSubtitleTimelineWritesThem) {
  // One whole rate and two fractional ones, the latter as floats because that is the type both
  // functions are given here.
  for (float fps : {25.0f, static_cast<float>(30000.0 / 1001), static_cast<float>(24000.0 / 1001)}) {
    // The frames sit on both sides of the carries: 1799 at 29.97 ends at 60.027 s, just past a
    // minute, and 108000 lies past the hour at each of the three rates (3603.6 s at 29.97).
    for (long long frame : {1LL, 24LL, 1799LL, 86000LL, 108000LL, 108010LL}) {
      // Both sides are computed, so this holds the two clocks to each other and not to fixed
      // values. A change of rounding in one of them alone shows here, and the next test pins the
      // values.
      EXPECT_EQ(clockText(edgeSeconds(frame, fps)), subtitleTime(static_cast<double>(frame), fps))
          << fps << " fps, frame " << frame;
    }
  }
}

// Rounding has to come before the split into hours, minutes and seconds. Splitting 59.9996 first
// and rounding the seconds afterwards would give 00:00:60.000, and 3599.9999 must carry twice,
// through the minute into the hour. The last line fixes the tie: half a millisecond goes up.
TEST(ExportClock, RoundsToTheMillisecondAndCarriesIntoTheMinute) {
  EXPECT_EQ(clockText(59.9996), "00:01:00.000");
  EXPECT_EQ(clockText(3599.9999), "01:00:00.000");
  EXPECT_EQ(clockText(0.0004), "00:00:00.000");
  EXPECT_EQ(secondsText(0.0005), "0.001");
}

// ---------------------------------------------------------------- a small table

// Shot 3 crosses an hour at every rate; the name has spaces, quotes and a comma.
const char* const kVideoName = "my \"best\" clip's, take.avi";
// A row holds first frame, last frame and three keyframes, numbered from 1 with both ends
// included, so 25-86000 is 85976 frames. Each row starts one frame after the row before it ends.
const char* const kShotTable =
    "1 24 6 12 18\n"
    "25 86000 21519 43012 64506\n"
    "86001 108000 91500 97000 102500\n"
    "108001 108010 108003 108005 108007\n";
// A scene row has five keyframes after its span, and 0 stands for one that is absent. Both scenes
// begin and end on shot boundaries, so shots 1 and 2 belong to scene 1 and shots 3 and 4 to scene
// 2. The last row ends without a newline, and the exports have to accept that.
const char* const kSceneTable = "1 86000 6 12 18 21519 43012\n86001 108010 91500 97000 102500 0 0";

// The span of a table row, which is all that the round-trip tests compare frame by frame.
struct TableRow {
  int first, last;
};
// These repeat the spans of kShotTable and kSceneTable by hand. A change to either text has to be
// made here too, or the round-trip tests compare with the wrong frames.
const std::vector<TableRow> kShots = {{1, 24}, {25, 86000}, {86001, 108000}, {108001, 108010}};
const std::vector<TableRow> kScenes = {{1, 86000}, {86001, 108010}};

// A temporary folder with a video and its tables beside it, named as the export looks for them.
// Most export tests start from one and then run the program on `video`.
struct TableFolder {
  TempDir dir;
  std::string video;

  // The name defaults to the awkward kVideoName, so a test that does not care about names still
  // covers quoting. Passing false for scenes leaves the scene table out, and the CSV then has no
  // scene column.
  explicit TableFolder(const std::string& rate, const std::string& name = kVideoName,
                       bool scenes = true) {
    video = dir.file(name);
    writeRateVideo(video, rate);
    // The stem is cut at the first dot. The names given here hold a single dot, the one before the
    // extension, which keeps this equal to the name without its extension.
    const std::string base = dir.file(name.substr(0, name.find('.')));
    writeText(base + "_shots.txt", kShotTable);
    // The shot table is written in either case, so a run with --scenes and one without can both
    // start from the default folder.
    if (scenes) writeText(base + "_scenes.txt", kSceneTable);
  }
  // The path is built from kVideoName and not from the name given to the constructor, so this is
  // for folders made with the default name. Tests that choose another name put their paths
  // together themselves.
  std::string result(const std::string& suffix) const {
    return dir.file(std::string(kVideoName).substr(0, std::string(kVideoName).find('.')) + suffix);
  }
};

// The folder is found from the path this source was compiled under, so the source tree has to be
// in place when the tests run. The contents are compared byte for byte, line ends included.
std::string goldenFile(const std::string& name) {
  return readFile((fs::path(__FILE__).parent_path() / "golden" / "export" / name).string());
}

// ---------------------------------------------------------------- exact bytes

const char* const kCsvHeader =
    "video,shot,scene,first_frame,last_frame,start_time,end_time,start_seconds,end_seconds,"
    "length_frames,length_seconds,keyframe1,keyframe2,keyframe3\r\n";
// The name as a CSV cell with the comma that ends it. The cell is quoted because the name holds
// quotes and a comma, and each inner quote is doubled. It is a macro so that it joins the string
// literals beside it.
#define NAME_FIELD "\"my \"\"best\"\" clip's, take.avi\","
// The title is the video's name without its extension, whereas the comment line in EDL_TAIL keeps
// the extension.
#define EDL_HEAD "TITLE: my \"best\" clip's, take\n"
// The # operator pastes the arguments in as they are spelled, so EDL_TAIL(2, 1) yields "Shot 2,
// scene 1". They have to be literal numbers, because a variable would leave its own name in the
// text.
#define EDL_TAIL(shot, scene) \
  "* FROM CLIP NAME: my \"best\" clip's, take.avi\n* COMMENT: Shot " #shot ", scene " #scene "\n"

struct BytesCase {
  const char* what;
  const char* rate;  // as ffmpeg is told it
  // The whole file including the header. Its lines end in \r\n, while those of the EDL end in \n.
  std::string csv;
  std::string edl;
  // A file name in golden/export. The timeline is too long to spell out here, so goldenFile reads
  // it.
  const char* otioGolden;
};

class ExportBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ExportBytes, WritesEachFormatExactly) {
  TableFolder folder(GetParam().rate);
  const ProgramResult run = runExport({folder.video, "csv", "edl", "otio"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "shotscene-export: no " + folder.result("_transitions.csv") +
                            ": the timelines carry cuts only (shotscene-report writes it beside its page)\n");
  EXPECT_EQ(run.output, folder.result("_shots.csv") + "\n" + folder.result("_shots.edl") + "\n" +
                            folder.result("_shots.otio") + "\n");
  EXPECT_EQ(readFile(folder.result("_shots.csv")), GetParam().csv);
  EXPECT_EQ(readFile(folder.result("_shots.edl")), GetParam().edl);
  EXPECT_EQ(readFile(folder.result("_shots.otio")), goldenFile(GetParam().otioGolden));
}

// Times worked by hand: edge n at n / fps seconds (n * 1001 / 30000 at 29.97,
// n * 1001 / 24000 at 23.976), rounded to the millisecond.
INSTANTIATE_TEST_SUITE_P(
    Rates, ExportBytes,
    ::testing::Values(
        BytesCase{"25 fps", "25",
                  std::string(kCsvHeader) +
                      NAME_FIELD "1,1,1,24,00:00:00.000,00:00:00.960,0.000,0.960,24,0.960,6,12,18\r\n"
                      NAME_FIELD "2,1,25,86000,00:00:00.960,00:57:20.000,0.960,3440.000,85976,3439.040,21519,43012,64506\r\n"
                      NAME_FIELD "3,2,86001,108000,00:57:20.000,01:12:00.000,3440.000,4320.000,22000,880.000,91500,97000,102500\r\n"
                      NAME_FIELD "4,2,108001,108010,01:12:00.000,01:12:00.400,4320.000,4320.400,10,0.400,108003,108005,108007\r\n",
                  EDL_HEAD "FCM: NON-DROP FRAME\n"
                  "\n001  AX       V     C        00:00:00:00 00:00:00:24 00:00:00:00 00:00:00:24\n" EDL_TAIL(1, 1)
                  "\n002  AX       V     C        00:00:00:24 00:57:20:00 00:00:00:24 00:57:20:00\n" EDL_TAIL(2, 1)
                  "\n003  AX       V     C        00:57:20:00 01:12:00:00 00:57:20:00 01:12:00:00\n" EDL_TAIL(3, 2)
                  "\n004  AX       V     C        01:12:00:00 01:12:00:10 01:12:00:00 01:12:00:10\n" EDL_TAIL(4, 2),
                  "rate25.otio"},
        BytesCase{"29.97 fps drop frame", "30000/1001",
                  std::string(kCsvHeader) +
                      NAME_FIELD "1,1,1,24,00:00:00.000,00:00:00.801,0.000,0.801,24,0.801,6,12,18\r\n"
                      NAME_FIELD "2,1,25,86000,00:00:00.801,00:47:49.533,0.801,2869.533,85976,2868.733,21519,43012,64506\r\n"
                      NAME_FIELD "3,2,86001,108000,00:47:49.533,01:00:03.600,2869.533,3603.600,22000,734.067,91500,97000,102500\r\n"
                      NAME_FIELD "4,2,108001,108010,01:00:03.600,01:00:03.934,3603.600,3603.934,10,0.334,108003,108005,108007\r\n",
                  EDL_HEAD "FCM: DROP FRAME\n"
                  "\n001  AX       V     C        00:00:00;00 00:00:00;24 00:00:00;00 00:00:00;24\n" EDL_TAIL(1, 1)
                  "\n002  AX       V     C        00:00:00;24 00:47:49;16 00:00:00;24 00:47:49;16\n" EDL_TAIL(2, 1)
                  "\n003  AX       V     C        00:47:49;16 01:00:03;18 00:47:49;16 01:00:03;18\n" EDL_TAIL(3, 2)
                  "\n004  AX       V     C        01:00:03;18 01:00:03;28 01:00:03;18 01:00:03;28\n" EDL_TAIL(4, 2),
                  "rate2997.otio"},
        BytesCase{"23.976 fps", "24000/1001",
                  std::string(kCsvHeader) +
                      NAME_FIELD "1,1,1,24,00:00:00.000,00:00:01.001,0.000,1.001,24,1.001,6,12,18\r\n"
                      NAME_FIELD "2,1,25,86000,00:00:01.001,00:59:46.917,1.001,3586.917,85976,3585.916,21519,43012,64506\r\n"
                      NAME_FIELD "3,2,86001,108000,00:59:46.917,01:15:04.500,3586.917,4504.500,22000,917.583,91500,97000,102500\r\n"
                      NAME_FIELD "4,2,108001,108010,01:15:04.500,01:15:04.917,4504.500,4504.917,10,0.417,108003,108005,108007\r\n",
                  EDL_HEAD "FCM: NON-DROP FRAME\n"
                  "\n001  AX       V     C        00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n" EDL_TAIL(1, 1)
                  "\n002  AX       V     C        00:00:01:00 00:59:43:08 00:00:01:00 00:59:43:08\n" EDL_TAIL(2, 1)
                  "\n003  AX       V     C        00:59:43:08 01:15:00:00 00:59:43:08 01:15:00:00\n" EDL_TAIL(3, 2)
                  "\n004  AX       V     C        01:15:00:00 01:15:00:10 01:15:00:00 01:15:00:10\n" EDL_TAIL(4, 2),
                  "rate23976.otio"}),
    CaseName());

TEST(ExportBytes, ScenesAreTheRowsWithScenes) {
  TableFolder folder("25");
  const ProgramResult run = runExport({folder.video, "--scenes", "csv", "edl"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // A scene of one shot has no fourth and fifth keyframe: those fields stay empty.
  EXPECT_EQ(readFile(folder.result("_scenes.csv")),
            "video,scene,first_frame,last_frame,start_time,end_time,start_seconds,end_seconds,"
            "length_frames,length_seconds,keyframe1,keyframe2,keyframe3,keyframe4,keyframe5\r\n"
            NAME_FIELD "1,1,86000,00:00:00.000,00:57:20.000,0.000,3440.000,86000,3440.000,6,12,18,21519,43012\r\n"
            NAME_FIELD "2,86001,108010,00:57:20.000,01:12:00.400,3440.000,4320.400,22010,880.400,91500,97000,102500,,\r\n");
  EXPECT_EQ(readFile(folder.result("_scenes.edl")),
            EDL_HEAD "FCM: NON-DROP FRAME\n"
            "\n001  AX       V     C        00:00:00:00 00:57:20:00 00:00:00:00 00:57:20:00\n"
            "* FROM CLIP NAME: my \"best\" clip's, take.avi\n* COMMENT: Scene 1\n"
            "\n002  AX       V     C        00:57:20:00 01:12:00:10 00:57:20:00 01:12:00:10\n"
            "* FROM CLIP NAME: my \"best\" clip's, take.avi\n* COMMENT: Scene 2\n");
  EXPECT_FALSE(fileExists(folder.result("_shots.csv")));
}

// With no scene table the column is gone from the header and from the rows alike. It is not kept
// with empty cells, so a reader of the CSV has to find its columns by name.
TEST(ExportBytes, WithoutASceneTableShotsHaveNoSceneColumn) {
  TableFolder folder("25", kVideoName, false);
  ASSERT_EQ(runExport({folder.video, "csv"}).exitCode, 0);
  const std::string csv = readFile(folder.result("_shots.csv"));
  // The header is cut at the first \r\n, which also fails the comparison if the line ended in a
  // bare \n.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "video,shot,first_frame,last_frame,start_time,end_time,start_seconds,end_seconds,"
            "length_frames,length_seconds,keyframe1,keyframe2,keyframe3");
  // After the name come shot 1, first frame 1 and last frame 24. With a scene in between, the row
  // would start 1,1,1,24.
  EXPECT_NE(csv.find(NAME_FIELD "1,1,24,00:00:00.000,"), std::string::npos);
}

struct ReelCase {
  const char* what;
  const char* fileName;
  const char* reel;
};

class EdlReel : public ::testing::TestWithParam<ReelCase> {};

// The extension goes first, then each character that is no ASCII letter or digit becomes '_', and
// the result is cut at eight. For kVideoName the space and the quote give two underscores in a
// row: MY__BEST. A name with nothing left before its extension falls back to AX.
TEST_P(EdlReel, IsTheNamesFirstEightLettersAndDigitsInCapitals) {
  EXPECT_EQ(edlReelName(GetParam().fileName), GetParam().reel);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EdlReel,
    ::testing::Values(ReelCase{"a short name in capitals", "clip.mp4", "CLIP"},
                      ReelCase{"cut at eight", "interview_take2.mov", "INTERVIE"},
                      // Each byte of a UTF-8 letter is one '_': no editor reads them in a reel.
                      ReelCase{"letters beyond ASCII become underscores", "caf\xc3\xa9s.mp4", "CAF__S"},
                      ReelCase{"a name of nothing but its extension", ".mp4", "AX"}),
    CaseName());

// Whatever a file name holds, the title and the clip's name stay on their own line.
TEST(ExportEdl, ControlCharactersInTheNameBecomeSpaces) {
  ExportTable table;
  table.items.push_back(ExportItem{1, 1, 25, {7, 13, 19}, 0});
  const std::string edl = exportEdl(table, ExportVideo{"two\nlines\tand\x7f.avi", 25, constantRateTiming(25)});
  EXPECT_EQ(edl.substr(0, edl.find("FCM:")), "TITLE: two lines and \n");
  EXPECT_NE(edl.find("\n* FROM CLIP NAME: two lines and .avi\n"), std::string::npos) << edl;
}

// JSON allows no raw control character inside a string: each is escaped by its code.
TEST(ExportOtio, ControlCharactersInTheNameAreEscaped) {
  ExportTable table;
  table.items.push_back(ExportItem{1, 1, 25, {7, 13, 19}, 0});
  const std::string otio = exportOtio(table, ExportVideo{"two\nlines\ttab\x01.avi", 25, constantRateTiming(25)});
  EXPECT_NE(otio.find("\"two\\u000alines\\u0009tab\\u0001.avi\""), std::string::npos) << otio;
  EXPECT_EQ(otio.find_first_of(std::string("\t\x01", 2)), std::string::npos);
  EXPECT_EQ(otio.find("two\n"), std::string::npos);
}

// ---------------------------------------------------------------- real parsers

struct ParserCase {
  const char* what;
  const char* rate;
  // It has to be the same rate as the text given to ffmpeg, because the expected times are worked
  // out from it: "30000/1001" goes with 30000.0 / 1001.
  double fps;  // the exact rate
  const char* name;
  const char* csvName;  // the name's cell: a name that starts like a formula gets a leading '
};

class ExportRoundTrip : public ::testing::TestWithParam<ParserCase> {};

// A parser that knows nothing of the exporter reads the file, so quoting mistakes that a
// hand-written comparison would share come to light here. The columns are fetched by name, which
// checks the header as well.
TEST_P(ExportRoundTrip, CsvReadsBackThroughPythonsCsv) {
  TableFolder folder(GetParam().rate, GetParam().name);
  const std::string name = GetParam().name;
  ASSERT_EQ(runExport({folder.video, "csv"}).exitCode, 0);
  // The fields are joined by \x1f, the unit separator, because the names hold commas, quotes and
  // spaces, and none of them holds this character.
  const std::string rows = python(
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    for row in csv.DictReader(f):\n"
      "        print(row['video'] + '\\x1f' + '\\x1f'.join(row[k] for k in ['shot', 'scene',"
      " 'first_frame', 'last_frame', 'start_seconds', 'end_seconds', 'length_frames']))\n",
      {folder.dir.file(name.substr(0, name.find('.')) + "_shots.csv")});
  std::istringstream lines(rows);
  std::string line;
  for (std::size_t s = 0; s < kShots.size(); ++s) {
    // ASSERT, because the checks below would otherwise look at the line of the row before.
    ASSERT_TRUE(std::getline(lines, line)) << "row " << s + 1 << " missing";
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\x1f');) fields.push_back(field);
    // The name and the seven columns listed in the script. The fields are then read by index, so a
    // wrong count has to stop the test here.
    ASSERT_EQ(fields.size(), 8u) << line;
    EXPECT_EQ(fields[0], GetParam().csvName);
    EXPECT_EQ(fields[1], std::to_string(s + 1));
    // The first two shots lie in scene 1 and the other two in scene 2.
    EXPECT_EQ(fields[2], s < 2 ? "1" : "2");
    EXPECT_EQ(std::stoi(fields[3]), kShots[s].first);
    EXPECT_EQ(std::stoi(fields[4]), kShots[s].last);
    // Seconds are printed with three decimals, so they may be off by half a millisecond. The start
    // is the edge before the first frame and the end the edge after the last: at 25 fps shot 2
    // runs from 24 / 25 = 0.96 s to 86000 / 25 = 3440 s.
    EXPECT_NEAR(std::stod(fields[5]), (kShots[s].first - 1) / GetParam().fps, 0.0005);
    EXPECT_NEAR(std::stod(fields[6]), kShots[s].last / GetParam().fps, 0.0005);
    EXPECT_EQ(std::stoi(fields[7]), kShots[s].last - kShots[s].first + 1);
  }
  // One more line here would mean that a row was written twice or that a name was broken across
  // two lines.
  EXPECT_FALSE(std::getline(lines, line)) << "extra row " << line;
}

// Shots become the clips of a single video track and scenes become markers on it. The script stops
// with an error if there is more than one track, and the helper reports that through its exit
// status.
TEST_P(ExportRoundTrip, OtioReadsBackThroughPythonsJson) {
  TableFolder folder(GetParam().rate, GetParam().name);
  ASSERT_EQ(runExport({folder.video, "otio"}).exitCode, 0);
  const std::string name = GetParam().name;
  const std::string otio = folder.dir.file(name.substr(0, name.find('.')) + "_shots.otio");
  // Every clip and marker: its range and rate; the clip's URL, resolved from
  // the file's own folder, must name the video.
  const std::string ranges = python(
      "import json, os, sys, urllib.parse\n"
      "with open(sys.argv[1], encoding='utf-8') as f:\n"
      "    timeline = json.load(f)\n"
      "assert timeline['OTIO_SCHEMA'] == 'Timeline.1'\n"
      "track, = timeline['tracks']['children']\n"
      "assert track['kind'] == 'Video'\n"
      "def rng(r):\n"
      "    return '%r %r %r %r' % (r['start_time']['value'], r['duration']['value'],\n"
      "                           r['start_time']['rate'], r['duration']['rate'])\n"
      "for clip in track['children']:\n"
      "    assert clip['OTIO_SCHEMA'] == 'Clip.2'\n"
      "    media = clip['media_references'][clip['active_media_reference_key']]\n"
      "    url = os.path.join(os.path.dirname(sys.argv[1]), urllib.parse.unquote(media['target_url']))\n"
      "    assert os.path.isfile(url), url\n"
      "    assert os.path.basename(url) == sys.argv[2], url\n"
      "    print('clip', clip['name'], rng(clip['source_range']))\n"
      "for marker in track['markers']:\n"
      "    print('marker', marker['name'], rng(marker['marked_range']))\n",
      {otio, name});
  std::ostringstream expected;
  char rate[64];
  // Seventeen significant digits are enough for a double to be read back unchanged, so Python gets
  // exactly the rate the expectation is about.
  std::snprintf(rate, sizeof rate, "%.17g", GetParam().fps);
  // Python writes the shortest text that reads back as the double.
  std::string rateText = python("import sys\nprint(repr(float(sys.argv[1])))\n", {rate});
  // print ends its text with a newline, which would otherwise break the expected line in two.
  rateText.pop_back();
  for (std::size_t s = 0; s < kShots.size(); ++s) {
    // Starts count from 0 and the second number is a length, not an end: shot 2 gives 24 and
    // 85976. Python prints floating-point numbers, hence the added .0, so whole numbers without a
    // decimal point in the JSON would fail here.
    expected << "clip Shot " << s + 1 << " " << kShots[s].first - 1 << ".0 "
             << kShots[s].last - kShots[s].first + 1 << ".0 " << rateText << " " << rateText << "\n";
  }
  // The markers come after all clips because the script prints them in that order. Their names and
  // ranges follow the scene table.
  for (std::size_t s = 0; s < kScenes.size(); ++s) {
    expected << "marker Scene " << s + 1 << " " << kScenes[s].first - 1 << ".0 "
             << kScenes[s].last - kScenes[s].first + 1 << ".0 " << rateText << " " << rateText << "\n";
  }
  EXPECT_EQ(ranges, expected.str());
}

// The inverse of drop-frame counting, written apart from the exporter's:
// every minute but each tenth has two (at 59.94 four) labels fewer.
long long framesOfTimecode(const std::string& timecode, int perSecond, bool dropFrame) {
  // The fields are taken from fixed places in HH:MM:SS:FF, so this reads two-digit hours only. The
  // table ends well below 100 hours.
  const int hours = std::stoi(timecode.substr(0, 2));
  const int minutes = std::stoi(timecode.substr(3, 2));
  const int seconds = std::stoi(timecode.substr(6, 2));
  const int frames = std::stoi(timecode.substr(9, 2));
  // The separator at place 8 has to agree with the way of counting, since the same digits stand
  // for different frames in the two.
  EXPECT_EQ(timecode[8], dropFrame ? ';' : ':') << timecode;
  const long long totalMinutes = 60LL * hours + minutes;
  // The label's number as if no label had ever been skipped.
  long long label = (totalMinutes * 60 + seconds) * perSecond + frames;
  // perSecond / 15 gives the 2 labels skipped at 30 and the 4 at 60, and the bracket counts the
  // minutes that skip them. For 01:00:03;18 at 30 the label is 3603 * 30 + 18 = 108108, and 60 - 6
  // = 54 minutes skipped 108 of them, which leaves edge 108000, the end of shot 3.
  if (dropFrame) label -= (perSecond / 15) * (totalMinutes - totalMinutes / 10);
  return label;
}

// The timecodes are turned back into frame numbers and compared with the table, so the exporter's
// counting is checked by arithmetic that does not share its code.
TEST_P(ExportRoundTrip, EdlEventsParseBackToTheTable) {
  TableFolder folder(GetParam().rate, GetParam().name);
  ASSERT_EQ(runExport({folder.video, "edl"}).exitCode, 0);
  const std::string name = GetParam().name;
  const std::string edl = readFile(folder.dir.file(name.substr(0, name.find('.')) + "_shots.edl"));
  // The nominal count of a fractional rate is the nearest whole number, 30 for 29.97 and 24 for
  // 23.976.
  const int perSecond = static_cast<int>(std::lround(GetParam().fps));
  // This holds because the only case that rounds to 30 is 29.97. A case at a true 30 fps would
  // need a flag of its own.
  const bool dropFrame = perSecond == 30;
  EXPECT_NE(edl.find(dropFrame ? "\nFCM: DROP FRAME\n" : "\nFCM: NON-DROP FRAME\n"), std::string::npos);
  // An event: number, reel, channel and cut in fixed columns, four timecodes,
  // then the clip's name on the comment line below.
  std::istringstream lines(edl);
  // Counts the events seen so far and so is also the index of the shot the next one must match.
  std::size_t s = 0;
  for (std::string line; std::getline(lines, line);) {
    // Only event lines begin with a digit. The title, the FCM line, blank lines and comments are
    // passed over.
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    // An event too many would index past kShots, so the test stops here instead.
    ASSERT_LT(s, kShots.size()) << line;
    // 29 fixed columns, then four timecodes of 11 characters with three spaces between them: 29 +
    // 44 + 3 = 76. The substr calls below rely on this length.
    ASSERT_EQ(line.size(), 29u + 4 * 12 - 1) << line;
    EXPECT_EQ(std::stoi(line.substr(0, 3)), static_cast<int>(s + 1));
    EXPECT_EQ(line.substr(3, 2), "  ");
    // The reel fills eight columns whatever its length, and a short one such as AB is padded with
    // spaces. A width that followed the name would shift all columns after it.
    EXPECT_EQ(line.substr(5, 8).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ "),
              std::string::npos) << line;
    EXPECT_EQ(line.substr(13, 16), " V     C        ");
    std::istringstream timecodes(line.substr(29));
    std::string sourceIn, sourceOut, recordIn, recordOut;
    timecodes >> sourceIn >> sourceOut >> recordIn >> recordOut;
    // The in point is the edge before the shot's first frame and the out point the edge after its
    // last, so the out point of one event is the in point of the next.
    EXPECT_EQ(framesOfTimecode(sourceIn, perSecond, dropFrame), kShots[s].first - 1);
    EXPECT_EQ(framesOfTimecode(sourceOut, perSecond, dropFrame), kShots[s].last);
    // Each shot is recorded at the time it has in the source, which makes the timeline a cut-up
    // copy of the whole video without gaps.
    EXPECT_EQ(recordIn, sourceIn);
    EXPECT_EQ(recordOut, sourceOut);
    std::string comment;
    // This takes the comment line from the same stream, so the outer loop goes on after it.
    std::getline(lines, comment);
    EXPECT_EQ(comment, "* FROM CLIP NAME: " + name);
    ++s;
  }
  // The loop passes over what it does not recognise, so without this count a file with no events
  // at all would pass.
  EXPECT_EQ(s, kShots.size());
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ExportRoundTrip,
    ::testing::Values(ParserCase{"25 fps", "25", 25, "take one, \"final\".avi",
                                 "take one, \"final\".avi"},
                      ParserCase{"29.97 fps", "30000/1001", 30000.0 / 1001, "it's a $(name); x.mkv",
                                 "it's a $(name); x.mkv"},
                      ParserCase{"23.976 fps", "24000/1001", 24000.0 / 1001, "-dash caf\xc3\xa9 #1.avi",
                                 "'-dash caf\xc3\xa9 #1.avi"},
                      // A reel of two letters still fills its eight columns.
                      ParserCase{"50 fps with a short reel", "50", 50, "ab.avi", "ab.avi"}),
    CaseName());

// ---------------------------------------------------------------- errors

std::set<std::string> folderListing(const std::string& folder) {
  // The set keeps the names sorted and relative to the folder, so two listings can be compared
  // directly. Subfolders and what is in them are included, but contents are not: a file rewritten
  // under its old name looks the same here.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(fs::relative(entry.path(), folder).string());
  }
  return names;
}

struct ErrorCase {
  const char* what;
  std::string shotTable;   // empty: none
  std::string sceneTable;  // empty: none
  bool realVideo;          // false: a file that is no video
  // Everything after the video on the command line, formats as well as switches.
  std::vector<std::string> switches;
  const char* message;     // part of what standard error says
};

class ExportErrors : public ::testing::TestWithParam<ErrorCase> {};

// The listing taken before the run and the one after it must be equal, which also catches
// temporary files. Nothing may be named on standard output either, as a script would take such a
// line for a finished file.
TEST_P(ExportErrors, SayWhatIsWrongAndLeaveNothingBehind) {
  TempDir dir;
  const std::string video = dir.file("clip.avi");
  if (GetParam().realVideo) {
    writeRateVideo(video, "25");
  } else {
    writeText(video, "not a video at all");
  }
  // An empty string means that no table is written. A table that is there but holds no rows
  // therefore has to be spelled " \n".
  if (!GetParam().shotTable.empty()) writeText(dir.file("clip_shots.txt"), GetParam().shotTable);
  if (!GetParam().sceneTable.empty()) writeText(dir.file("clip_scenes.txt"), GetParam().sceneTable);
  // Taken once all inputs are in place, so that only what the export adds or removes makes a
  // difference.
  const std::set<std::string> before = folderListing(dir.path());
  std::vector<std::string> arguments = {video};
  arguments.insert(arguments.end(), GetParam().switches.begin(), GetParam().switches.end());
  const ProgramResult run = runExport(arguments);
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_NE(run.errors.find(GetParam().message), std::string::npos) << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(folderListing(dir.path()), before);
}

const std::vector<std::string> kEveryFormat = {"csv", "edl", "otio", "fcpxml", "xmeml", "mlt", "split"};

INSTANTIATE_TEST_SUITE_P(
    Failures, ExportErrors,
    ::testing::Values(
        ErrorCase{"missing shot table", "", "", true, kEveryFormat, "no shot table"},
        ErrorCase{"missing scene table", kShotTable, "", true, {"csv", "--scenes"}, "no scene table"},
        ErrorCase{"words in the shot table", "1 24 6 12 18\nshot 2\n", "", true, kEveryFormat,
                  "malformed shot table"},
        ErrorCase{"an incomplete row", "1 24 6 12 18\n25 50 30\n", "", true, kEveryFormat,
                  "malformed shot table"},
        ErrorCase{"an empty shot table", " \n", "", true, kEveryFormat, "malformed shot table"},
        ErrorCase{"a fractional frame number", "1 24.5 6 12 18\n", "", true, {"csv"},
                  "whole numbers"},
        ErrorCase{"rows out of order", "25 50 30 35 40\n1 24 6 12 18\n", "", true, {"edl"},
                  "starts before"},
        ErrorCase{"rows that share a frame", "1 24 6 12 18\n24 50 30 35 40\n", "", true, {"csv"},
                  "starts before"},
        ErrorCase{"a keyframe outside its shot", "1 24 6 12 30\n", "", true, {"otio"},
                  "outside its span"},
        ErrorCase{"a malformed scene table beside the shots", kShotTable, "1 86000 6 12", true,
                  {"csv"}, "malformed scene table"},
        ErrorCase{"a scene table whose last record is cut short", kShotTable, "1 86000 6 12 18 21519 43012\n86001 108000",
                  true, {"csv"}, "malformed scene table"},
        ErrorCase{"chapters without a scene table", kShotTable, "", true, {"csv", "chapters"}, "no scene table"},
        ErrorCase{"a copy with chapters without a scene table", kShotTable, "", true, {"--mux"}, "no scene table"},
        ErrorCase{"a chapter per shot without a shot table", "", kSceneTable, true, {"chapters", "--shots"},
                  "no shot table"},
        ErrorCase{"cut lists without a shot table", "", kSceneTable, true, {"qpfile", "keyframes", "scenes-json"},
                  "no shot table"},
        ErrorCase{"a copy of a video that cannot be opened", kShotTable, "", false, {"--mux", "--shots"},
                  "clip.avi: Invalid data found when processing input\n"},
        ErrorCase{"an unknown format", kShotTable, "", true, {"csv", "xml"}, "unknown format"},
        ErrorCase{"no format at all", kShotTable, "", true, {"--scenes"}, "no format"},
        ErrorCase{"a video that cannot be opened", kShotTable, "", false, kEveryFormat,
                  "clip.avi: Invalid data found when processing input\n"},
        // Split finds it, but nothing else is written or named before it has looked.
        ErrorCase{"a table longer than the video", kShotTable, "", true, kEveryFormat,
                  "the table runs to frame 108010 but the video has 3 frames"}),
    CaseName());

std::string usageText() {
  return "Usage: shotscene-export [--] VIDEO FORMAT... [--scenes] [--copy] [--shots] [--mux] [--reel]"
         " [--start-timecode HH:MM:SS:FF]\n"
         "           FORMAT: csv edl markers otio fcpxml xmeml mlt split chapters qpfile keyframes scenes-json\n"
         "       shotscene-export --help | --version\n";
}

struct CommandLineCase {
  const char* what;
  std::vector<std::string> arguments;  // "VIDEO" stands for a video with its shot table
  int exitCode;
  std::string output;  // "USAGE" at its start stands for the usage text
  std::string errors;  // the same; "FOLDER" stands for the folder of the video
  bool outputStartsSo = false;  // the output only begins with the text
};

class ExportCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// Only a "USAGE" at the very start is replaced. The literals "USAGE" "Writes the shots" are joined
// by the compiler, and the usage text then takes the place of the first five letters. The
// parameter is a copy, so the test case is not changed.
std::string withUsage(std::string text) {
  if (text.rfind("USAGE", 0) == 0) text.replace(0, 5, usageText());
  return text;
}

TEST_P(ExportCommandLine, AnswersAndWritesNothing) {
  TableFolder folder("25", "clip.avi", false);
  std::vector<std::string> arguments = GetParam().arguments;
  for (std::string& argument : arguments) {
    if (argument == "VIDEO") argument = folder.video;
    if (argument == "FOLDER") argument = folder.dir.path();
  }
  std::string errors = withUsage(GetParam().errors);
  if (errors.rfind("FOLDER", 0) == 0) errors.replace(0, 6, folder.dir.path());
  const std::set<std::string> before = folderListing(folder.dir.path());
  const ProgramResult run = runExport(arguments);
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  const std::string output = withUsage(GetParam().output);
  if (GetParam().outputStartsSo) {
    EXPECT_EQ(run.output.substr(0, output.size()), output);
  } else {
    EXPECT_EQ(run.output, output);
  }
  EXPECT_EQ(run.errors, errors);
  EXPECT_EQ(folderListing(folder.dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ExportCommandLine,
    ::testing::Values(
        CommandLineCase{"help shows the usage and the formats", {"--help"}, 0,
                        "USAGE" "\nWrites the shots", "", true},
        CommandLineCase{"h is help", {"-h"}, 0, "USAGE" "\nWrites the shots", "", true},
        CommandLineCase{"help among formats writes nothing", {"VIDEO", "csv", "--help"}, 0,
                        "USAGE" "\nWrites the shots", "", true},
        CommandLineCase{"version names the project version", {"--version"}, 0,
                        "shotscene-export " SHOTSCENE_VERSION "\n", ""},
        CommandLineCase{"a wrong switch shows the usage on standard error", {"VIDEO", "csv", "--bogus"},
                        kExitFailure, "",
                        "USAGE" "shotscene-export: unknown format or switch \"--bogus\" (formats: csv, "
                        "edl, markers, otio, fcpxml, xmeml, mlt, split, chapters, qpfile, keyframes, scenes-json)\n"},
        CommandLineCase{"no argument shows the usage and says the video is missing", {}, kExitFailure, "",
                        "USAGE" "shotscene-export: no video named\n"},
        CommandLineCase{"a video and nothing to write says a format is missing", {"VIDEO"}, kExitFailure, "",
                        "USAGE" "shotscene-export: no format named (formats: csv, edl, markers, otio, fcpxml, xmeml, mlt, "
                        "split, "
                        "chapters, qpfile, keyframes, scenes-json)\n"},
        CommandLineCase{"after a double dash a video may look like a switch", {"--", "--help", "csv"},
                        kExitFailure, "", "--help: No such file or directory\n"},
        CommandLineCase{"a mistyped video is named before the table it would read",
                        {"/nonexistent/clip.avi", "csv"}, kExitFailure, "",
                        "/nonexistent/clip.avi: No such file or directory\n"},
        CommandLineCase{"a folder named as the video", {"FOLDER", "csv"}, kExitFailure, "",
                        "FOLDER: not a regular file\n"}),
    CaseName());

// The two strings differ where the export has to act: an apostrophe goes in front of a name that
// starts like a formula, and quotes go round a cell that needs them.
struct CellCase {
  const char* what;
  std::string name;  // the video's
  std::string cell;  // its cell as the file holds it
};

class CsvTextCells : public ::testing::TestWithParam<CellCase> {};

// Only the name is text from outside; numbers and times stay as they are.
TEST_P(CsvTextCells, AreNeverRunAsFormulas) {
  TableFolder folder("25", GetParam().name, false);
  ASSERT_EQ(runExport({folder.video, "csv"}).exitCode, 0);
  const std::string name = GetParam().name;
  const std::string csv = readFile(folder.dir.file(name.substr(0, name.find('.')) + "_shots.csv"));
  // The first row begins after the header's \r\n.
  const std::size_t row = csv.find("\r\n") + 2;
  // The search is for the pair \r\n, so the lone \r in one of the names does not end the row
  // early. The 2 added keeps the row's own line end in the comparison.
  EXPECT_EQ(csv.substr(row, csv.find("\r\n", row) + 2 - row),
            GetParam().cell + ",1,1,24,00:00:00.000,00:00:00.960,0.000,0.960,24,0.960,6,12,18\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, CsvTextCells,
    ::testing::Values(
        CellCase{"an equals sign, quoted for its quotes", "=HYPERLINK(\"x\").avi",
                 "\"'=HYPERLINK(\"\"x\"\").avi\""},
        CellCase{"a plus sign", "+1+1.avi", "'+1+1.avi"},
        CellCase{"a minus sign", "-2+3.avi", "'-2+3.avi"},
        CellCase{"an at sign", "@SUM(1).avi", "'@SUM(1).avi"},
        CellCase{"a tab", "\tclip.avi", "'\tclip.avi"},
        CellCase{"a carriage return, quoted for it", "\rclip.avi", "\"'\rclip.avi\""},
        CellCase{"formula signs after the start stay", "a=1+2@b.avi", "a=1+2@b.avi"}),
    CaseName());

TEST(ExportErrors, AResultThatCannotBeWrittenLeavesNothingBehind) {
  TableFolder folder("25");
  // A folder where the file should go: the rename into place would fail.
  fs::create_directories(folder.result("_shots.edl"));
  // The listing includes the folder that blocks the name, so the export must leave that in place
  // too.
  const std::set<std::string> before = folderListing(folder.dir.path());
  const ProgramResult run = runExport({folder.video, "edl"});
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.errors, folder.result("_shots.edl") + ": Is a directory\n");
  EXPECT_EQ(folderListing(folder.dir.path()), before);
}

struct LostOutputCase {
  const char* what;
  const char* redirect;  // of the export's standard output, in the shell
  const char* reason;
};

class ExportLostOutput : public ::testing::TestWithParam<LostOutputCase> {};

// The names of the results are what a caller reads back: an export that
// cannot tell them fails, saying why.
TEST_P(ExportLostOutput, FailsInOneLine) {
  TableFolder folder("25");
  const ProgramResult run = runProgram(
      {"sh", "-c", std::string("exec \"$@\" ") + GetParam().redirect, "sh", exportBinary(), folder.video, "csv"});
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.errors, std::string("standard output: ") + GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ExportLostOutput,
                         ::testing::Values(LostOutputCase{"a full disk", "> /dev/full", "No space left on device"},
                                           LostOutputCase{"closed", ">&-", "Bad file descriptor"}),
                         CaseName());

// ---------------------------------------------------------------- split

constexpr int kWidth = 160;
// Both sizes are even, as H.264 in 4:2:0 needs, and the width divides by eight, so each block of
// the stamp is exactly 20 pixels wide.
constexpr int kHeight = 96;

// The frame's number in a row of eight black or white blocks across its top
// (one bit each, lowest first), plain enough to read back after any encoding.
constexpr int kStampBits = 8;
// Also the band a change of the test pictures has to leave alone: anything drawn over the top 12
// rows would alter the number read back.
constexpr int kStampHeight = 12;

// Eight bits hold numbers up to 255, and the longest clip here has 40 frames. Frame 13 is 1101 in
// binary, so blocks 0, 2 and 3 are white and the others black. The frame is changed in place.
void stampFrameNumber(cv::Mat& frame, int number) {
  const int blockWidth = frame.cols / kStampBits;
  for (int bit = 0; bit < kStampBits; ++bit) {
    const cv::Scalar shade = (number >> bit & 1) != 0 ? cv::Scalar::all(255) : cv::Scalar::all(0);
    cv::rectangle(frame, cv::Rect(bit * blockWidth, 0, blockWidth, kStampHeight), shade, cv::FILLED);
  }
}

int stampedFrameNumber(const cv::Mat& frame) {
  // Stamp and reading have to arrive at the same block width. The odd-size test stamps at 162
  // pixels and reads at 161, and the integer division gives 20 for both.
  const int blockWidth = frame.cols / kStampBits;
  int number = 0;
  for (int bit = 0; bit < kStampBits; ++bit) {
    // Only the middle half of a block is read, for a block of 20 by 12 the ten columns from 5 and
    // the six rows from 3. Encoding blurs the borders between black and white, and those stay
    // outside.
    const cv::Rect middle(bit * blockWidth + blockWidth / 4, kStampHeight / 4, blockWidth / 2,
                          kStampHeight / 2);
    const cv::Scalar mean = cv::mean(frame(middle));
    // The block counts as white when the mean of its three channels is above half scale, which
    // leaves a wide margin for coding errors on either side.
    if ((mean[0] + mean[1] + mean[2]) / 3 > 128) number |= 1 << bit;
  }
  return number;
}

// Shots of steady pictures, each frame shifted further and stamped with its
// number, so that a file one frame off shows it.
std::vector<cv::Mat> movingShots(const std::vector<int>& lengths, int width = kWidth,
                                 int height = kHeight) {
  std::vector<cv::Mat> frames;
  for (std::size_t shot = 0; shot < lengths.size(); ++shot) {
    for (int f = 0; f < lengths[shot]; ++f) {
      // The fourth argument changes with the shot and so gives each its own picture. The last two
      // move it by 5 and 2 per frame, which makes neighbouring frames differ also below the stamp.
      frames.push_back(texturedFrame(width, height, 40 + static_cast<int>(shot), 5 * f, 2 * f));
      // The size after the push is the frame's number counted from 1, as in the tables, and it
      // runs on from shot to shot.
      stampFrameNumber(frames.back(), static_cast<int>(frames.size()));
    }
  }
  return frames;
}

// Forty frames, as shots 1-9, 10-23, 24-29 and 30-40. The frame numbers, times and messages worked
// by hand in the split tests rest on these lengths, so a change here means reworking them.
const std::vector<int> kSplitShots = {9, 14, 6, 11};

// The usual source of a split: the shots of kSplitShots, lossless at 25 fps,
// made once and copied to the path.
void writeSplitClip(const std::string& path) {
  // The folder is shared between tests, so nothing may write into it after it is made. The tests
  // damage or extend their own copies.
  const std::string made = madeOnce("the four moving shots, lossless at 25 fps", [](const std::string& folder) {
    writeLosslessVideo(folder + "/cuts.avi", movingShots(kSplitShots), 25);
  });
  fs::copy_file(made + "/cuts.avi", path);
}

// The same with two seconds of sound beside the pictures, so that ffmpeg
// reads the video itself for the sound.
void writeSplitClipWithSound(const std::string& path) {
  // The key differs from the silent clip's because both folders hold a file named cuts.avi.
  const std::string made = madeOnce("the four moving shots with sound", [](const std::string& folder) {
    writeSplitClip(folder + "/silent.avi");
    // The pictures are copied without encoding, so they stay the lossless frames of the silent
    // clip. -shortest ends the sound with the 1.6 seconds of pictures.
    const ProgramResult run =
        runProgram({"ffmpeg", "-v", "error", "-i", folder + "/silent.avi", "-f", "lavfi", "-i", "sine=d=2", "-map",
                    "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "pcm_s16le", "-shortest", "file:" + folder + "/cuts.avi"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
  });
  fs::copy_file(made + "/cuts.avi", path);
}

// The mean over all pixels and the three channels, from 0 for equal pictures up to 255. absdiff
// throws unless both have the same size and type.
double meanDifference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat difference;
  cv::absdiff(a, b, difference);
  const cv::Scalar mean = cv::mean(difference);
  return (mean[0] + mean[1] + mean[2]) / 3;
}

// The keyframes are the first, the first and the last frame, which lie inside the span even for a
// shot of one frame. {9, 14} gives the rows "1 9 1 1 9" and "10 23 10 10 23".
std::string tableOf(const std::vector<int>& lengths) {
  std::string table;
  int first = 1;
  for (int length : lengths) {
    const int last = first + length - 1;
    table += std::to_string(first) + " " + std::to_string(last) + " " + std::to_string(first) +
             " " + std::to_string(first) + " " + std::to_string(last) + "\n";
    // The next shot starts on the frame after this one's last, so the rows share no frame and
    // leave none out.
    first = last + 1;
  }
  return table;
}

// Re-encoding to H.264 in 4:2:0 blurs the colour edges of the test pictures
// by up to about five levels on average.
constexpr double kReencodedDifference = 8.0;

// The frames encoded by Debian's ffmpeg with the given options, by way of a
// lossless copy written by OpenCV; options "" keep the lossless copy.
std::string encodedVideo(const TempDir& dir, const std::string& name, const std::vector<cv::Mat>& frames,
                         double fps, const std::string& options) {
  // With options the lossless copy gets a name of its own, so ffmpeg never reads and writes the
  // same file.
  const std::string lossless = dir.file(options.empty() ? name : "lossless-" + name + ".avi");
  writeLosslessVideo(lossless, frames, fps);
  if (options.empty()) return lossless;
  const std::string encoded = dir.file(name);
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-i", lossless};
  std::istringstream words(options);
  // The options are split at white space and no shell is involved, so quotes have no effect and a
  // single option cannot contain a space.
  for (std::string word; words >> word;) argv.push_back(word);
  argv.push_back("file:" + encoded);
  const ProgramResult made = runProgram(argv);
  EXPECT_EQ(made.exitCode, 0) << made.errors;
  // Tests compare the folder's listing before and after a run, and the video should be the only
  // one in it.
  fs::remove(lossless);
  return encoded;
}

// Each file, named in shot order, holds its shot's frames and no other:
// frame i of file k bears the number of frame i of shot k and is that frame
// as the analysis decodes it, but for the re-encoding.
void expectShotFile(const std::string& file, const std::vector<cv::Mat>& source, int first, int length) {
  // `first` is the number of the shot's first frame in the whole video, counted from 1, and
  // `source` has to hold the whole video.
  const std::vector<cv::Mat> clip = decodedFrames(file);
  // A missing or additional frame ends the check of this file, since the loop indexes the clip by
  // the expected length. ASSERT leaves this helper only, and the caller goes on to its next file.
  ASSERT_EQ(static_cast<int>(clip.size()), length) << file;
  for (int i = 0; i < length; ++i) {
    // The stamp finds a clip that is one frame off, even where two neighbouring pictures look
    // alike.
    EXPECT_EQ(stampedFrameNumber(clip[i]), first + i) << file << ", its frame " << i + 1;
    // Frame numbers count from 1 and the vector from 0, hence the - 1. at() throws if the source
    // turns out shorter than the table.
    EXPECT_LT(meanDifference(clip[i], source.at(first + i - 1)), kReencodedDifference)
        << file << ", its frame " << i + 1;
  }
}

void expectShotFiles(const std::string& folder, const std::vector<std::string>& names,
                     const std::vector<cv::Mat>& source, const std::vector<int>& lengths) {
  // The loop below takes a name for each length, so the two lists must match first.
  ASSERT_EQ(names.size(), lengths.size());
  std::set<std::string> expected(names.begin(), names.end());
  // The folder must hold these names and nothing else, which also finds leftovers of an earlier
  // split and temporary files.
  EXPECT_EQ(folderListing(folder), expected);
  int first = 1;
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    expectShotFile(folder + "/" + names[s], source, first, lengths[s]);
    // Adding up the lengths gives each file its place in the source: 1, 10, 24 and 30 for
    // kSplitShots.
    first += lengths[s];
  }
}

// The star in the format takes the width from the arguments, so number 3 becomes "03" at width 2
// and stays "3" at width 1.
std::vector<std::string> numberedNames(const std::string& prefix, int count, int width) {
  std::vector<std::string> names;
  for (int n = 1; n <= count; ++n) {
    char number[32];
    std::snprintf(number, sizeof number, "%0*d", width, n);
    names.push_back(prefix + number + ".mp4");
  }
  return names;
}

struct SplitCase {
  const char* what;
  // The options are passed through encodedVideo, which splits them at spaces.
  const char* encoding;  // ffmpeg's options for the video; "" for the lossless FFV1 as written
  double fps;
  // The extension also tells ffmpeg which container to write, unless the options name a format
  // with -f.
  const char* container = "mp4";
};

class ExportSplit : public ::testing::TestWithParam<SplitCase> {};

// The video is made in the case's encoding, decoded once for reference and then split. Each file
// is compared with the decoded reference and not with the drawn frames, so that losses from the
// first encoding do not count against the split.
TEST_P(ExportSplit, EveryFileHoldsExactlyItsShotsFrames) {
  TempDir dir;
  const std::vector<cv::Mat> frames = movingShots(kSplitShots);
  const std::string video = encodedVideo(dir, std::string("cuts.") + GetParam().container, frames,
                                         GetParam().fps, GetParam().encoding);
  // The frames the analysis numbers are the reader's.
  const std::vector<cv::Mat> source = decodedFrames(video);
  // These two lines check the test's own material: the encoding must not have dropped, doubled or
  // reordered a frame, or the results below would say nothing about the split.
  ASSERT_EQ(source.size(), frames.size());
  for (std::size_t f = 0; f < source.size(); ++f) ASSERT_EQ(stampedFrameNumber(source[f]), int(f) + 1);
  writeText(dir.file("cuts_shots.txt"), tableOf(kSplitShots));
  // An earlier split's leftovers go with it.
  fs::create_directories(dir.file("cuts_Shots"));
  // Four shots never produce a shot9, so if this file is still there afterwards, the new split was
  // mixed into the old folder.
  writeText(dir.file("cuts_Shots/shot9.mp4"), "stale");

  const ProgramResult run = runExport({video, "split"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");  // no progress when standard error is no terminal
  // The folder is named once, not each file in it.
  EXPECT_EQ(run.output, dir.file("cuts_Shots") + "\n");
  expectShotFiles(dir.file("cuts_Shots"), numberedNames("shot", 4, 1), source, kSplitShots);
}

// In the case with pauses, N counts from 0, so gte(N,23) begins at frame 24 and gte(N,29) at frame
// 30, the first frames of shots 3 and 4. The backslash keeps ffmpeg from reading the comma as the
// end of the filter, and passthrough keeps it from filling the pauses with repeated frames.
// -sc_threshold 0 stops the encoder from placing key frames at picture changes, so a shot need not
// begin with one.
INSTANTIATE_TEST_SUITE_P(
    Sources, ExportSplit,
    ::testing::Values(SplitCase{"lossless FFV1 at 25 fps", "", 25, "avi"},
                      // Program streams and AVI carry no presentation time for every
                      // frame: a cut by time lands a frame early or late there.
                      SplitCase{"MPEG-1 program stream with B-frames",
                                "-c:v mpeg1video -q:v 2 -bf 2 -g 12 -f mpeg", 25, "mpg"},
                      SplitCase{"MPEG-4 part 2 AVI with B-frames", "-c:v mpeg4 -q:v 2 -bf 2 -g 12", 25,
                                "avi"},
                      SplitCase{"H.264 with B-frames at 29.97 fps",
                                "-c:v libx264 -preset veryfast -crf 12 -bf 3 -g 8 -sc_threshold 0",
                                30000.0 / 1001},
                      SplitCase{"H.264 at 23.976 fps with key frames far apart",
                                "-c:v libx264 -preset veryfast -crf 12 -bf 2 -g 250", 24000.0 / 1001},
                      // Pauses of half a second and of 0.3 s where shots 3 and 4 begin.
                      SplitCase{"H.264 whose timestamps jump at cuts",
                                "-vf setpts=N/(25*TB)+gte(N\\,23)*0.5/TB+gte(N\\,29)*0.3/TB "
                                "-fps_mode passthrough -c:v libx264 -preset veryfast -crf 12 -bf 3 -g 8",
                                25},
                      // The first frame is shown half a second into the file.
                      SplitCase{"H.264 whose first frame is shown late",
                                "-output_ts_offset 0.5 -c:v libx264 -preset veryfast -crf 12 "
                                "-bf 3 -g 8",
                                25},
                      // A transport stream starts its clock late, at 1.4 s.
                      SplitCase{"H.264 in a transport stream",
                                "-c:v libx264 -preset veryfast -crf 12 -bf 3 -g 8", 25, "ts"}),
    CaseName());

// Loudness of the first seconds of a file's sound, in dB (-91 for silence).
double meanVolume(const std::string& file, double seconds) {
  // volumedetect reports through ffmpeg's log, so the figure is read from standard error, and the
  // decoded sound itself goes to the null output. atrim limits the measurement to the start of the
  // file.
  const ProgramResult measured =
      runProgram({"ffmpeg", "-hide_banner", "-nostats", "-i", "file:" + file, "-map", "0:a:0", "-af",
                  "atrim=0:" + std::to_string(seconds) + ",volumedetect", "-f", "null", "-"});
  EXPECT_EQ(measured.exitCode, 0) << measured.errors;
  const std::size_t at = measured.errors.find("mean_volume: ");
  if (at == std::string::npos) return 0;
  // 13 is the length of "mean_volume: ". stod stops at the blank before the unit.
  return std::stod(measured.errors.substr(at + 13));
}

// The length of the first audio stream as the container states it. A file without sound gives no
// output and counts as 0 seconds, which no shot here comes near.
double soundSeconds(const std::string& file) {
  const ProgramResult probed =
      runProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                  "stream=duration", "-of", "csv=p=0", "file:" + file});
  EXPECT_EQ(probed.exitCode, 0) << probed.errors;
  return probed.output.empty() ? 0 : std::stod(probed.output);
}

// The pictures start half a second into the file, the sound at once; a tone
// begins exactly where shot 3 is first shown (0.5 s + 23 frames at 25 fps).
TEST(ExportSplit, SoundKeepsWithThePicturesOfALateFirstFrame) {
  TempDir dir;
  const std::string lossless = dir.file("lossless.avi");
  writeSplitClip(lossless);
  const std::string video = dir.file("cuts.mp4");
  // -itsoffset applies to the input after it, so only the pictures are delayed. The tone starts at
  // 1.42 s = 0.5 + 23 / 25. Its amplitude of 0.5 comes to about -9 dB, well above the -20 asked
  // for below.
  const ProgramResult made = runProgram(
      {"ffmpeg", "-v", "error", "-y", "-itsoffset", "0.5", "-i", lossless, "-f", "lavfi", "-i",
       "aevalsrc=if(gte(t\\,1.42)\\,0.5*sin(2*PI*440*t)\\,0):s=48000:d=3", "-map", "0:v", "-map",
       "1:a", "-fps_mode", "passthrough", "-c:v", "libx264", "-preset", "veryfast", "-crf", "12",
       "-c:a", "aac", "file:" + video});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  writeText(dir.file("cuts_shots.txt"), tableOf(kSplitShots));
  const ProgramResult run = runExport({video, "split"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // A late first frame must not move the cuts, so the pictures are checked before the sound.
  expectShotFiles(dir.file("cuts_Shots"), numberedNames("shot", 4, 1), decodedFrames(video),
                  kSplitShots);
  // Shot 2 is shown from 0.86 s to 1.42 s. Its first 0.4 s end well before the tone, so neither a
  // small error nor the encoder's spreading of sound reaches into them.
  EXPECT_LT(meanVolume(dir.file("cuts_Shots/shot2.mp4"), 0.4), -60) << "shot 2 ends before the tone";
  // If the half second were forgotten, the sound of shot 3 would be taken from 0.92 s on and its
  // first tenth would be silent.
  EXPECT_GT(meanVolume(dir.file("cuts_Shots/shot3.mp4"), 0.1), -20) << "shot 3 starts with the tone";
  // Each file's sound lasts as long as its frames (to an AAC frame of 21 ms).
  for (std::size_t s = 0; s < kSplitShots.size(); ++s) {
    const std::string file = dir.file("cuts_Shots/shot" + std::to_string(s + 1) + ".mp4");
    // The shortest shot lasts 6 / 25 = 0.24 s, so sound running on to the end of the source would
    // miss this tolerance by far.
    EXPECT_NEAR(soundSeconds(file), kSplitShots[s] / 25.0, 0.03) << file;
  }
}

// csv=p=0 makes ffprobe print the bare value without a section name. Some containers list a stream
// more than once, so only the first line is used.
std::string probedField(const std::string& file, const std::string& field) {
  const ProgramResult probed = runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                           "-show_entries", "stream=" + field, "-of", "csv=p=0",
                                           "file:" + file});
  EXPECT_EQ(probed.exitCode, 0) << probed.errors;
  return probed.output.substr(0, probed.output.find('\n'));
}

// A phone's clip of two shots of twenty frames: frames 11 to 30 are shown
// 0.2 s each, the others 0.04 s, so that shot 1 ends slow and shot 2 starts
// slow (in pictures large enough that a rate guessed from its first few
// would be 5 a second). Each file shows its frames as the video does, to
// its last, with the sound of that time beside them.
TEST(ExportSplit, FilesOfAVariableRateVideoShowEachFrameAsLongAsTheVideo) {
  TempDir dir;
  const std::vector<int> lengths = {20, 20};
  const std::string video = encodedVideo(
      dir, "phone.mkv", movingShots(lengths, 640, 360), 25,
      "-f lavfi -i sine=d=4.8 -map 0:v -map 1:a "
      "-vf setpts='if(lt(N\\,10)\\,N\\,if(lt(N\\,30)\\,10+(N-10)*5\\,110+(N-30)))' "
      "-fps_mode passthrough -c:v ffv1 -c:a pcm_s16le");
  const std::vector<std::string> shown = probedFrameValues(video, "best_effort_timestamp_time");
  ASSERT_EQ(shown.size(), 40u);
  ASSERT_EQ(shown[10], "0.400000");
  ASSERT_EQ(shown[20], "2.400000");
  ASSERT_EQ(shown[30], "4.400000");
  writeText(dir.file("phone_shots.txt"), tableOf(lengths));
  const ProgramResult run = runExport({video, "split"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  expectShotFiles(dir.file("phone_Shots"), numberedNames("shot", 2, 1), decodedFrames(video), lengths);
  // The last frame is taken to last one frame of the stream's rate.
  const double videoEnd = 4.76 + 0.04;
  int first = 0;
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const std::string file = dir.file("phone_Shots/shot" + std::to_string(s + 1) + ".mp4");
    const std::vector<std::string> times = probedFrameValues(file, "best_effort_timestamp_time");
    ASSERT_EQ(times.size(), static_cast<std::size_t>(lengths[s])) << file;
    for (int f = 0; f < lengths[s]; ++f) {
      EXPECT_NEAR(std::stod(times[f]), std::stod(shown[first + f]) - std::stod(shown[first]), 0.001)
          << file << ", its frame " << f + 1;
    }
    const int next = first + lengths[s];
    const double end = next < 40 ? std::stod(shown[next]) : videoEnd;
    EXPECT_NEAR(soundSeconds(file), end - std::stod(shown[first]), 0.03) << file;
    // The pictures last past the last frame's time: no player cuts it off.
    EXPECT_GT(std::stod(probedField(file, "duration")), std::stod(times.back())) << file;
    first = next;
  }
}

// Pixels meant to be shown wider than tall (720x576 PAL for 16:9 is 64:45)
// stay so, and every file runs at the video's exact rate.
TEST(ExportSplit, FilesKeepThePixelShapeAndTheRate) {
  TempDir dir;
  const std::string video =
      encodedVideo(dir, "wide.mp4", movingShots(kSplitShots), 30000.0 / 1001,
                   "-vf setsar=64/45 -c:v libx264 -preset veryfast -crf 12 -bf 2 -g 8");
  // If the source did not carry the shape, the checks below could not show that the split keeps
  // it.
  ASSERT_EQ(probedField(video, "sample_aspect_ratio"), "64:45");
  writeText(dir.file("wide_shots.txt"), tableOf(kSplitShots));
  const ProgramResult run = runExport({video, "split"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<std::string> names = numberedNames("shot", 4, 1);
  expectShotFiles(dir.file("wide_Shots"), names, decodedFrames(video), kSplitShots);
  for (const std::string& name : names) {
    EXPECT_EQ(probedField(dir.file("wide_Shots/" + name), "sample_aspect_ratio"), "64:45") << name;
    // The rate is compared as a fraction in text, so a rounded 29.97 would not pass for
    // 30000/1001.
    EXPECT_EQ(probedField(dir.file("wide_Shots/" + name), "r_frame_rate"), "30000/1001") << name;
  }
}

TEST(ExportSplit, NamesArePaddedToSortInShotOrder) {
  TempDir dir;
  // Twelve shots are enough to need a second digit, and two frames each keep the clip short.
  const std::vector<int> lengths(12, 2);
  const std::string video = dir.file("cuts.avi");
  writeLosslessVideo(video, movingShots(lengths), 25);
  writeText(dir.file("cuts_shots.txt"), tableOf(lengths));
  const ProgramResult run = runExport({video, "split"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<std::string> names = numberedNames("shot", 12, 2);
  EXPECT_EQ(names.front(), "shot01.mp4");
  // A set of strings is ordered byte by byte, as a plain folder listing is. Without the padding
  // shot10.mp4 would come before shot2.mp4.
  const std::set<std::string> listing = folderListing(dir.file("cuts_Shots"));
  EXPECT_EQ(std::vector<std::string>(listing.begin(), listing.end()), names) << "sorted is shot order";
  expectShotFiles(dir.file("cuts_Shots"), names, decodedFrames(video), lengths);
}

struct OddSizeCase {
  // The sizes are those of the video that is split. The pictures are drawn one pixel larger and
  // cropped to them.
  const char* what;
  int width;
  int height;
};

class ExportSplitOddSizes : public ::testing::TestWithParam<OddSizeCase> {};

// H.264 in 4:2:0 takes even sizes only: one black column or row makes up the
// odd one, on the right or at the bottom, and the picture stays as it was.
TEST_P(ExportSplitOddSizes, ArePaddedWithBlackToPlay) {
  const int width = GetParam().width;
  const int height = GetParam().height;
  const bool stamped = width >= 64;
  TempDir dir;
  const std::vector<int> lengths = {5, 7};
  // Made a pixel larger each way, then cut to the odd size by ffmpeg; the
  // picture's last column and row are white, so that black beside them shows.
  std::vector<cv::Mat> frames;
  if (stamped) {
    frames = movingShots(lengths, width + 1, height + 1);
  } else {
    for (int f = 0; f < 12; ++f) frames.push_back(texturedFrame(width + 1, height + 1, 90 + f));
  }
  for (cv::Mat& frame : frames) {
    frame.col(width - 1).setTo(cv::Scalar::all(255));
    frame.row(height - 1).setTo(cv::Scalar::all(255));
  }
  const std::string video =
      encodedVideo(dir, "odd.avi", frames, 25,
                   "-vf format=bgr0,crop=" + std::to_string(width) + ":" + std::to_string(height) +
                       ":0:0 -c:v ffv1");
  writeText(dir.file("odd_shots.txt"), tableOf(lengths));
  const ProgramResult run = runExport({video, "split"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<cv::Mat> source = decodedFrames(video);
  ASSERT_EQ(source.size(), 12u);
  ASSERT_EQ(source[0].size(), cv::Size(width, height));
  int first = 1;
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const std::string file = dir.file("odd_Shots/shot" + std::to_string(s + 1) + ".mp4");
    const std::vector<cv::Mat> clip = decodedFrames(file);
    ASSERT_EQ(static_cast<int>(clip.size()), lengths[s]) << file;
    for (int i = 0; i < lengths[s]; ++i) {
      // Only an odd side grows; an even one stays as it was.
      ASSERT_EQ(clip[i].cols, width + width % 2);
      ASSERT_EQ(clip[i].rows, height + height % 2);
      cv::Mat grey;
      cv::cvtColor(clip[i], grey, cv::COLOR_BGR2GRAY);
      if (width % 2 != 0) {
        EXPECT_LT(cv::mean(grey.col(width))[0], 20) << file << ": the added column is black";
      }
      if (height % 2 != 0) {
        EXPECT_LT(cv::mean(grey.row(height))[0], 20) << file << ": the added row is black";
      }
      EXPECT_GT(cv::mean(grey.col(width - 1))[0], 150) << file << ": the picture's own column stays";
      EXPECT_GT(cv::mean(grey.row(height - 1))[0], 150) << file << ": the picture's own row stays";
      const cv::Mat picture = clip[i](cv::Rect(0, 0, width, height));
      if (stamped) {
        EXPECT_EQ(stampedFrameNumber(picture), first + i) << file;
        EXPECT_LT(meanDifference(picture, source[first + i - 1]), kReencodedDifference) << file;
      }
    }
    first += lengths[s];
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExportSplitOddSizes,
                         ::testing::Values(OddSizeCase{"three by three", 3, 3},
                                           OddSizeCase{"161 by 121", 161, 121},
                                           OddSizeCase{"odd width only, 161 by 120", 161, 120},
                                           OddSizeCase{"odd height only, 160 by 121", 160, 121}),
                         CaseName());

// A stand-in for ffmpeg that, on its call number `when`, does `what` in the
// shell (with $SPLIT the split's temporary folder), then runs Debian's ffmpeg.
void writeDisturbingFfmpeg(const std::string& tools, const std::string& videoFolder, int when,
                           const std::string& what) {
  const std::string script = tools + "/ffmpeg";
  writeText(script, "#!/bin/sh\n"
                    "calls=$(cat \"$FFMPEG_LOG\" 2>/dev/null || echo 0)\n"
                    "calls=$((calls + 1))\n"
                    "echo $calls > \"$FFMPEG_LOG\"\n"
                    "for SPLIT in " + shellQuote(videoFolder) + "/.shotscene-split-*; do :; done\n"
                    "if [ $calls = " + std::to_string(when) + " ]; then\n" + what + "\nfi\n"
                    "exec /usr/bin/ffmpeg \"$@\"\n");
  fs::permissions(script, fs::perms::owner_all);
}

struct PlantedCase {
  const char* what;
  std::vector<std::string> switches;
  const char* plant;   // shell, on ffmpeg's first call; $SPLIT, $TARGET
  const char* reason;  // on standard error
};

class SplitTemporaryFolder : public ::testing::TestWithParam<PlantedCase> {};

// The clips are made in a private folder (mode 0700, a random name) and each
// is opened there by the export itself: a link planted in it, as only its
// owner or root could, is never written through, and no link is placed.
TEST_P(SplitTemporaryFolder, NeverWritesThroughALinkPlantedThere) {
  const PlantedCase& c = GetParam();
  TempDir dir;
  TempDir outside;
  const std::string target = outside.file("their_file");
  writeText(target, "their text\n");
  const std::string tools = dir.file("tools");
  fs::create_directories(tools);
  const std::string work = dir.file("work");
  fs::create_directories(work);
  writeSplitClipWithSound(work + "/cuts.avi");
  writeText(work + "/cuts_shots.txt", tableOf(kSplitShots));
  writeDisturbingFfmpeg(tools, work, 1,
                        std::string("stat -c %a \"$SPLIT\" > ") + shellQuote(dir.file("mode")) + "\nTARGET=" +
                            shellQuote(target) + "\n" + c.plant);
  const std::set<std::string> before = folderListing(work);
  std::vector<std::string> argv = {work + "/cuts.avi", "split"};
  argv.insert(argv.end(), c.switches.begin(), c.switches.end());
  const ProgramResult run =
      runExport(argv, "", {"PATH=" + tools + ":" + std::getenv("PATH"), "FFMPEG_LOG=" + dir.file("calls")});
  EXPECT_EQ(readFile(dir.file("mode")), "700\n") << "the folder is its owner's alone";
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
  EXPECT_EQ(readFile(target), "their text\n") << "the link's target is left alone";
  EXPECT_EQ(folderListing(work), before) << "nothing placed, the temporary folder gone";
}

INSTANTIATE_TEST_SUITE_P(
    Links, SplitTemporaryFolder,
    ::testing::Values(
        PlantedCase{"at the next clip's name", {}, "ln -s \"$TARGET\" \"$SPLIT/shot2.mp4\"", "/shot2.mp4: File exists"},
        PlantedCase{"at the next clip's name, copying", {"--copy"}, "ln -s \"$TARGET\" \"$SPLIT/shot2.avi\"",
                    "/shot2.avi: File exists"},
        PlantedCase{"over the clip being written", {}, "ln -sf \"$TARGET\" \"$SPLIT/shot1.mp4\"",
                    "/shot1.mp4: was replaced while ffmpeg wrote it"},
        PlantedCase{"over the clip being written, copying", {"--copy"},
                    "ln -sf \"$TARGET\" \"$SPLIT/shot1.avi\"", "/shot1.avi: was replaced while ffmpeg wrote it"}),
    CaseName());

struct ReplacedCase {
  const char* what;
  std::vector<std::string> switches;
};

class SplitOfAReplacedVideo : public ::testing::TestWithParam<ReplacedCase> {};

// The sound and the pictures come from the file the split began with, and a
// video replaced at its path meanwhile refuses the split: no clip carries
// another file's sound.
TEST_P(SplitOfAReplacedVideo, IsRefusedWithNothingPlaced) {
  TempDir dir;
  const std::string tools = dir.file("tools");
  fs::create_directories(tools);
  const std::string work = dir.file("work");
  fs::create_directories(work);
  writeSplitClipWithSound(work + "/cuts.avi");
  writeSplitClip(dir.file("other.avi"));
  writeText(work + "/cuts_shots.txt", tableOf(kSplitShots));
  writeDisturbingFfmpeg(tools, work, 2, "mv " + shellQuote(dir.file("other.avi")) + " " + shellQuote(work + "/cuts.avi"));
  std::vector<std::string> argv = {work + "/cuts.avi", "split"};
  argv.insert(argv.end(), GetParam().switches.begin(), GetParam().switches.end());
  const ProgramResult run =
      runExport(argv, "", {"PATH=" + tools + ":" + std::getenv("PATH"), "FFMPEG_LOG=" + dir.file("calls")});
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_NE(run.errors.find(work + "/cuts.avi: changed during the export\n"), std::string::npos) << run.errors;
  EXPECT_EQ(folderListing(work), (std::set<std::string>{"cuts.avi", "cuts_shots.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, SplitOfAReplacedVideo,
                         ::testing::Values(ReplacedCase{"encoded", {}}, ReplacedCase{"copied", {"--copy"}}),
                         CaseName());

// A split made again replaces its clips and takes away those of the earlier
// split it did not make again; the user's own files and folders stay.
TEST(ExportSplit, MadeAgainKeepsTheUsersOwnFiles) {
  TempDir dir;
  const std::string video = dir.file("cuts.avi");
  writeSplitClip(video);
  writeText(dir.file("cuts_shots.txt"), tableOf(kSplitShots));
  ASSERT_EQ(runExport({video, "split"}).exitCode, 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(dir.file("cuts_Shots")).permissions()), 0777 & ~mask)
      << "a new folder gets the usual mode, not the private one it was made in";
  writeText(dir.file("cuts_Shots/notes.txt"), "keep shot 2\n");
  fs::create_directories(dir.file("cuts_Shots/selects"));
  writeText(dir.file("cuts_Shots/selects/shot2.mp4"), "my copy\n");
  const std::vector<int> merged = {9, 20, 11};
  writeText(dir.file("cuts_shots.txt"), tableOf(merged));

  const ProgramResult run = runExport({video, "split"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(folderListing(dir.file("cuts_Shots")),
            (std::set<std::string>{"notes.txt", "selects", "selects/shot2.mp4", "shot1.mp4", "shot2.mp4",
                                   "shot3.mp4"}));
  EXPECT_EQ(readFile(dir.file("cuts_Shots/notes.txt")), "keep shot 2\n");
  EXPECT_EQ(readFile(dir.file("cuts_Shots/selects/shot2.mp4")), "my copy\n");
  const std::vector<cv::Mat> source = decodedFrames(video);
  expectShotFile(dir.file("cuts_Shots/shot2.mp4"), source, 10, 20);
  expectShotFile(dir.file("cuts_Shots/shot3.mp4"), source, 30, 11);
}

// Every frame slot the reader gives, an empty image where a read fails.
std::vector<cv::Mat> readerSlots(const std::string& path, int slots) {
  // The backend is named, so that the slots do not depend on which one OpenCV would choose.
  cv::VideoCapture reader(path, cv::CAP_FFMPEG);
  std::vector<cv::Mat> frames;
  for (int slot = 0; slot < slots; ++slot) {
    cv::Mat frame;
    // The result is left unchecked on purpose: a failed read leaves the new Mat empty, and the
    // loop goes on to the next slot. So entry n always belongs to frame n + 1, even behind a
    // damaged one.
    reader.read(frame);
    frames.push_back(frame.clone());
  }
  return frames;
}

// Frame 13 no longer decodes: shot 2 cannot be cut exactly and is left out,
// by name; every other shot is cut as usual.
TEST(ExportSplit, AShotWithAFrameThatCannotBeDecodedIsLeftOutByName) {
  TempDir dir;
  const std::string video = dir.file("cuts.avi");
  // In MJPEG each frame is coded by itself, so damage to one leaves its neighbours whole. In a
  // format with predicted frames it would spread.
  writeMjpegVideo(video, movingShots(kSplitShots), 25);
  std::string bytes = readFile(video);
  // The index counts from 0, so 12 is frame 13, in the middle of shot 2 (10-23).
  blankVideoFrames(bytes, {12});
  writeText(video, bytes);
  const std::vector<cv::Mat> source = readerSlots(video, 40);
  // Checks both sides of the damage: frame 13 is gone and frame 14 still reads.
  ASSERT_TRUE(source[12].empty()) << "the damage must show";
  ASSERT_FALSE(source[13].empty());
  writeText(dir.file("cuts_shots.txt"), tableOf(kSplitShots));

  // The CSV is asked for after the split, to show that one shot left out does not stop what
  // follows. The exit status still reports the failure.
  const ProgramResult run = runExport({video, "split", "csv"});
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.errors, dir.file("cuts_Shots/shot2.mp4") +
                            ": frame 13 cannot be decoded (Shot 2, frames 10-23)\n");
  // The folder is named although it is incomplete, because it holds good files. Standard error
  // says which one is missing.
  EXPECT_EQ(run.output, dir.file("cuts_Shots") + "\n" + dir.file("cuts_shots.csv") + "\n");
  // The other files keep their numbers, so shot3.mp4 is still row 3 of the table and the gap stays
  // visible.
  EXPECT_EQ(folderListing(dir.file("cuts_Shots")),
            (std::set<std::string>{"shot1.mp4", "shot3.mp4", "shot4.mp4"}));
  // The first frames 1, 24 and 30 are given by hand, since a running sum over the files would skip
  // the 14 frames of shot 2.
  expectShotFile(dir.file("cuts_Shots/shot1.mp4"), source, 1, 9);
  expectShotFile(dir.file("cuts_Shots/shot3.mp4"), source, 24, 6);
  expectShotFile(dir.file("cuts_Shots/shot4.mp4"), source, 30, 11);
}

// A raw stream says nothing of its frames: the decode finds the table too
// long only at its end, after three shots are cut, and still nothing is
// written or named.
TEST(ExportSplit, ATableLongerThanARawStreamLeavesNothingBehind) {
  TempDir dir;
  const std::string video = encodedVideo(dir, "cuts.h264", movingShots(kSplitShots), 25,
                                         "-c:v libx264 -preset veryfast -bf 2 -g 8 -f h264");
  // The last shot is one frame longer than the clip's: 9 + 14 + 6 + 12 = 41, and the video has 40.
  writeText(dir.file("cuts_shots.txt"), tableOf({9, 14, 6, 12}));
  const std::set<std::string> before = folderListing(dir.path());
  // Split stands last, so the other formats would already be finished if they did not wait for its
  // result.
  const ProgramResult run = runExport({video, "csv", "edl", "otio", "split"});
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.errors,
            dir.file("cuts_shots.txt") + ": the table runs to frame 41 but the video has 40 frames\n");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(folderListing(dir.path()), before);
}

// 240 bytes is a legal name: every result name and every temporary name
// beside it stays under the 255 a folder entry may hold.
TEST(ExportSplit, ANameOf240BytesGetsEveryResult) {
  TempDir dir;
  // 236 letters and ".avi" make 240 bytes. The longest result name adds "_shots.otio" to the stem,
  // which gives 247.
  const std::string stem(236, 'n');
  const std::string video = dir.file(stem + ".avi");
  writeSplitClip(video);
  writeText(dir.file(stem + "_shots.txt"), tableOf(kSplitShots));
  const ProgramResult run = runExport({video, "csv", "edl", "otio", "split"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string base = dir.file(stem);
  EXPECT_EQ(run.output, base + "_shots.csv\n" + base + "_shots.edl\n" + base + "_shots.otio\n" +
                            base + "_Shots\n");
  // The files inside the folder have short names, so only the folder's own name carries the long
  // stem.
  expectShotFiles(base + "_Shots", numberedNames("shot", 4, 1), decodedFrames(video), kSplitShots);
}

// The shot table's name just fits in 255 bytes; the timeline's, a byte longer, does not.
TEST(ExportErrors, AResultNameTooLongForTheFolderIsRefusedBeforeWriting) {
  TempDir dir;
  // "_shots.txt" adds 10 bytes and gives 255, while "_shots.otio" adds 11 and gives 256.
  const std::string stem(245, 'n');
  const std::string video = dir.file(stem + ".avi");
  writeRateVideo(video, "25");
  writeText(dir.file(stem + "_shots.txt"), kShotTable);
  const std::set<std::string> before = folderListing(dir.path());
  // The CSV's name would fit and it comes first, so its absence afterwards shows that all names
  // are checked before the first file is written.
  const ProgramResult run = runExport({video, "csv", "otio"});
  EXPECT_EQ(run.exitCode, kExitFailure);
  EXPECT_EQ(run.errors, dir.file(stem + "_shots.otio") + ": File name too long\n");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(folderListing(dir.path()), before);
}

TEST(ExportSplit, ShowsOneLinePerShotOnATerminal) {
  const std::string missing = pseudoTerminalMissing();
  // A machine without a usable pseudo-terminal skips the test and says why, since progress appears
  // on a terminal only.
  if (!missing.empty()) GTEST_SKIP() << missing;
  TempDir dir;
  const std::string video = dir.file("cuts.avi");
  writeSplitClip(video);
  writeText(dir.file("cuts_shots.txt"), tableOf(kSplitShots));
  // script gives the program a terminal and copies what it shows.
  const ProgramResult run = runProgram(
      {"script", "-qec", shellQuote(exportBinary()) + " " + shellQuote(video) + " split", "/dev/null"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The \r at the start returns to the beginning of the line to draw over the previous count. The
  // \r\n at its end comes from the terminal, which turns each newline into that pair.
  EXPECT_NE(run.output.find("\rShot 1/4 (frames 1-9): 9/9 frames\r\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\rShot 4/4 (frames 30-40): 11/11 frames\r\n"), std::string::npos) << run.output;
}

TEST(ExportSplit, StreamCopyCutsAtKeyFramesAndSaysSo) {
  TempDir dir;
  const std::string video = dir.file("cuts.avi");
  writeSplitClip(video);
  writeText(dir.file("cuts_shots.txt"), tableOf(kSplitShots));
  // No encoding takes place with --copy, so the files can only begin where the source has a key
  // frame.
  const ProgramResult run = runExport({video, "split", "--copy"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // The warning goes to standard error although the run succeeds, so standard output still holds
  // nothing but result names.
  EXPECT_NE(run.errors.find("--copy cuts at key frames only"), std::string::npos) << run.errors;
  // The copy keeps the source's container and starts at the key frame at or
  // before the shot: never fewer frames than the shot, often more.
  for (std::size_t s = 0; s < kSplitShots.size(); ++s) {
    // The extension is the source's .avi, not the .mp4 of an encoded split. There is only a lower
    // limit, because the key frame may lie well before the shot.
    EXPECT_GE(decodedFrames(dir.file("cuts_Shots/shot" + std::to_string(s + 1) + ".avi")).size(),
              static_cast<std::size_t>(kSplitShots[s]));
  }
}

TEST(ExportSplit, ScenesGoToTheirOwnFolder) {
  TempDir dir;
  const std::string video = dir.file("cuts.avi");
  writeSplitClip(video);
  // There is no shot table beside the video, so a split by scenes must do without one. The second
  // scene has no fourth and fifth keyframe.
  writeText(dir.file("cuts_scenes.txt"), "1 23 2 5 9 12 20\n24 40 25 26 27 0 0");
  ASSERT_EQ(runExport({video, "split", "--scenes"}).exitCode, 0);
  EXPECT_EQ(folderListing(dir.file("cuts_Scenes")), (std::set<std::string>{"scene1.mp4", "scene2.mp4"}));
  // Frames 24 to 40, both included, are 17.
  EXPECT_EQ(decodedFrames(dir.file("cuts_Scenes/scene2.mp4")).size(), 17u);
}

// Names a shell would split, expand or run, and one ffmpeg would take for an option.
const char* const kHostileFolder = "a folder; $(touch pwned) 'q' \"dq\"";
// The name starts with -i, which ffmpeg would read as its input option, and holds a command in
// backticks, a variable and a semicolon for a shell to act on.
const char* const kHostileVideo = "-i clip `touch pwned2` $HOME; rm x";

TEST(ExportSplit, HostileNamesComeOutAsTheirFiles) {
  TempDir dir;
  const std::string folder = dir.file(kHostileFolder);
  fs::create_directories(folder);
  const std::string videoName = std::string(kHostileVideo) + ".avi";
  // The name is used as it stands, since all these characters are legal in a file name.
  writeSplitClip(fs::path(folder) / videoName);
  writeText(fs::path(folder) / (std::string(kHostileVideo) + "_shots.txt"), tableOf(kSplitShots));
  // Relative to the folder, the video's name starts with a dash.
  const ProgramResult run = runExport({videoName, "split", "csv"}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string shots = (fs::path(folder) / (std::string(kHostileVideo) + "_Shots")).string();
  for (std::size_t s = 0; s < kSplitShots.size(); ++s) {
    // Opening the files by their literal names also shows that nothing in the path was expanded on
    // the way.
    EXPECT_EQ(decodedFrames(shots + "/shot" + std::to_string(s + 1) + ".mp4").size(),
              static_cast<std::size_t>(kSplitShots[s]));
  }
  // Nothing ran the commands the names hold.
  for (const std::string& name : folderListing(dir.path())) {
    // A command started by a shell would run in the export's working folder, which lies inside
    // this one, so the recursive listing would find what it created.
    const std::string file = fs::path(name).filename().string();
    EXPECT_TRUE(file != "pwned" && file != "pwned2" && file != "x") << name;
  }
}

// ffmpeg is handed the video and each output open: no name of the user's
// reaches it, so none can be read as an option, a protocol or a link.
TEST(ExportSplit, HostileNamesNeverReachFfmpeg) {
  TempDir dir;
  const std::string log = dir.file("calls.log");
  // The frames come through a pipe: the stand-in records, then Debian's ffmpeg takes them.
  const std::vector<std::string> recording = standInFfmpeg(dir.path(), 0, "exec /usr/bin/ffmpeg \"$@\"\n");
  const std::string folder = dir.file(kHostileFolder);
  fs::create_directories(folder);
  const std::string video = (fs::path(folder) / (std::string(kHostileVideo) + ".avi")).string();
  // With sound, so that ffmpeg reads the video too.
  writeSplitClipWithSound(video);
  writeText(fs::path(folder) / (std::string(kHostileVideo) + "_shots.txt"), tableOf(kSplitShots));

  const ProgramResult run = runExport({video, "split"}, "", recording);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const auto calls = recordedCalls(log);
  ASSERT_EQ(calls.size(), kSplitShots.size());
  const std::string shots = (fs::path(folder) / (std::string(kHostileVideo) + "_Shots")).string();
  for (std::size_t s = 0; s < calls.size(); ++s) {
    const std::vector<std::string>& call = calls[s];
    // The frames' pipe first, then the video, open, for the sound.
    const auto input = std::find(call.rbegin(), call.rend(), "-i");
    ASSERT_NE(input, call.rend());
    EXPECT_EQ(*(input - 1), "file:/dev/fd/4");
    EXPECT_EQ(call.back(), "file:/dev/fd/3");
    for (const std::string& argument : call) EXPECT_EQ(argument.find(kHostileVideo), std::string::npos) << argument;
    EXPECT_TRUE(fileExists(shots + "/shot" + std::to_string(s + 1) + ".mp4"));
  }
}

struct SplitStartCase {
  const char* what;
  std::vector<std::string> switches;
  // The text after -ss with its six decimals, or "from the start" for a call without it. The first
  // shot needs no seek in either way.
  std::vector<std::string> starts;  // each shot's seek into the source
};

class SplitStart : public ::testing::TestWithParam<SplitStartCase> {};

// Shots of 9, 14, 6 and 11 frames at 25 fps start at frames 1, 10, 24 and
// 30, shown at 0, 0.36, 0.92 and 1.16 s: the shot's sound starts there; the
// copy seeks a quarter of a frame before (every frame of the lossless clip
// is a key frame), so that no rounding loses the first frame.
TEST_P(SplitStart, TakesTheSourceFromTheShotsFirstFrame) {
  TempDir dir;
  const std::string log = dir.file("calls.log");
  const std::vector<std::string> recording = standInFfmpeg(dir.path(), 0, "exec /usr/bin/ffmpeg \"$@\"\n");
  const std::string video = dir.file("cuts.avi");
  writeSplitClipWithSound(video);
  writeText(dir.file("cuts_shots.txt"), tableOf(kSplitShots));
  std::vector<std::string> argv = {video, "split"};
  argv.insert(argv.end(), GetParam().switches.begin(), GetParam().switches.end());
  const ProgramResult run = runExport(argv, "", recording);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  std::vector<std::string> starts;
  for (const std::vector<std::string>& call : recordedCalls(log)) {
    const auto seek = std::find(call.begin(), call.end(), "-ss");
    starts.push_back(seek == call.end() ? "from the start" : *(seek + 1));
  }
  EXPECT_EQ(starts, GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(Ways, SplitStart,
                         ::testing::Values(SplitStartCase{"encoded with the sound over the shot's time", {},
                                                          {"from the start", "0.360000", "0.920000", "1.160000"}},
                                           SplitStartCase{"copied from the key frame", {"--copy"},
                                                          {"from the start", "0.350000", "0.910000", "1.150000"}}),
                         CaseName());

// Decoding the sound just after a seek into a program stream makes ffmpeg
// complain, harmlessly: what it says reaches the user only when it fails.
TEST(ExportSplit, WhatFfmpegSaysStaysOffStandardErrorWhenItSucceeds) {
  TempDir dir;
  const std::vector<std::string> complaining =
      standInFfmpeg(dir.path(), 0, "echo '[mp2] Header missing' >&2\nexec /usr/bin/ffmpeg \"$@\"\n");
  const std::string video = dir.file("cuts.avi");
  writeSplitClip(video);
  writeText(dir.file("cuts_shots.txt"), tableOf(kSplitShots));
  const ProgramResult run = runExport({video, "split"}, "", complaining);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(folderListing(dir.file("cuts_Shots")),
            (std::set<std::string>{"shot1.mp4", "shot2.mp4", "shot3.mp4", "shot4.mp4"}));
}

// A killed export leaves its unfinished folder; the next split beside it
// takes away those untouched for a day, and leaves a running one's alone.
TEST(ExportSplit, FoldersLeftByKilledSplitsGoAfterADay) {
  TempDir dir;
  const std::string video = dir.file("cuts.avi");
  writeSplitClip(video);
  writeText(dir.file("cuts_shots.txt"), tableOf(kSplitShots));
  // The first two are made old below and must go. The third keeps its fresh time and stands for a
  // split that is still running.
  for (const char* name :
       {".shotscene-split-999991", ".shotscene-earlier-999992", ".shotscene-split-999993"}) {
    fs::create_directories(dir.file(name));
    // The file inside shows that a folder is removed with what it holds.
    writeText(dir.file(std::string(name) + "/shot1.mp4"), "partial");
  }
  // One hour over the day, so that the limit itself is not what the test depends on.
  const auto dayAndMore = fs::file_time_type::clock::now() - std::chrono::hours(25);
  // The time is set after the file is written, because creating an entry in a folder makes the
  // folder's time new again.
  fs::last_write_time(dir.file(".shotscene-split-999991"), dayAndMore);
  fs::last_write_time(dir.file(".shotscene-earlier-999992"), dayAndMore);
  ASSERT_EQ(runExport({video, "split"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(dir.file(".shotscene-split-999991")));
  EXPECT_FALSE(fs::exists(dir.file(".shotscene-earlier-999992")));
  // Looks for the file and not just the folder, so that an emptied folder would not pass.
  EXPECT_TRUE(fs::exists(dir.file(".shotscene-split-999993/shot1.mp4")));
}

struct SplitFailureCase {
  const char* what;
  int exitCode;  // the export's, as a shell shows it
  int ffmpegExit;
  const char* ffmpegDoes;  // a line of the stand-in's script
  // The lengths for the shot table. The clip itself always has the 40 frames of kSplitShots, so a
  // longer sum makes the table too long.
  std::vector<int> shotLengths;
  const char* message;
};

class ExportSplitFailures : public ::testing::TestWithParam<SplitFailureCase> {};

TEST_P(ExportSplitFailures, LeaveNoFolderBehind) {
  TempDir dir;
  const std::vector<std::string> standIn = standInFfmpeg(dir.path(), GetParam().ffmpegExit, GetParam().ffmpegDoes);
  const std::string work = dir.file("work");
  fs::create_directories(work);
  const std::string video = work + "/cuts.avi";
  writeSplitClip(video);
  writeText(work + "/cuts_shots.txt", tableOf(GetParam().shotLengths));
  const std::set<std::string> before = folderListing(work);
  const ProgramResult run = runExport({video, "split"}, "", standIn);
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_NE(run.errors.find(GetParam().message), std::string::npos) << run.errors;
  EXPECT_EQ(folderListing(work), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ExportSplitFailures,
    ::testing::Values(
        SplitFailureCase{"ffmpeg fails", kExitFailure, 1, "", kSplitShots, "ffmpeg failed with exit status 1"},
        SplitFailureCase{"ffmpeg fails saying why", kExitFailure, 1, "echo 'Unknown encoder' >&2\n", kSplitShots,
                         "/cuts_Shots/shot1.mp4: ffmpeg failed with exit status 1: Unknown encoder\n"},
        SplitFailureCase{"the export told to stop ends by the signal", 128 + SIGTERM, 0, "kill -TERM $PPID\n",
                         kSplitShots, "stopped by a signal"},
        SplitFailureCase{"the export interrupted ends by the signal", 128 + SIGINT, 0, "kill -INT $PPID\n",
                         kSplitShots, "stopped by a signal"},
        SplitFailureCase{"a table longer than the video", kExitFailure, 0, "", {9, 14, 6, 12},
                         "the video has 40 frames"}),
    CaseName());

// Started under nohup, the export outlives the terminal that started it: the
// hang-up that comes while ffmpeg cuts a clip ends nothing.
TEST(ExportSplit, AHangUpIgnoredAtItsStartStaysIgnored) {
  TempDir dir;
  const std::vector<std::string> standIn =
      standInFfmpeg(dir.path(), 0, "kill -HUP $PPID\nexec /usr/bin/ffmpeg \"$@\"\n");
  const std::string video = dir.file("cuts.avi");
  writeSplitClip(video);
  writeText(dir.file("cuts_shots.txt"), tableOf(kSplitShots));
  const ProgramResult run = runProgram({"timeout", "-k", "5", "60", "nohup", exportBinary(), video, "split"}, "", standIn);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(folderListing(dir.file("cuts_Shots")),
            (std::set<std::string>{"shot1.mp4", "shot2.mp4", "shot3.mp4", "shot4.mp4"}));
}


}  // namespace
