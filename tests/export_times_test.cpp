// Every export's times are the video's own: on a variable-rate clip each
// shot starts and ends where ffprobe says its frames are shown, to the
// millisecond; the timelines lay the shots on the grid of the stream's rate
// from the video's timecode (or the one asked for), EDL on reel AX with a
// marker list of the scenes, OTIO with its scenes on the clips, a sound
// track and the schema names its readers look for; a constant-rate video
// keeps its CSV byte for byte.
// ctest timeout 120
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "output/export_csv.h"
#include "output/export_table.h"
#include "output/export_timing.h"
#include "support/export_videos.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

namespace fs = std::filesystem;

constexpr int kExitFailure = 255;

// ffprobe's presentation time of every frame, in seconds.
std::vector<double> probedSeconds(const std::string& video) {
  std::vector<double> seconds;
  for (const std::string& value : probedFrameValues(video, "best_effort_timestamp_time")) {
    seconds.push_back(std::stod(value));
  }
  return seconds;
}

// The frames of a timecode, counted apart from the exporter's: every minute
// but each tenth has two (at 59.94 four) labels fewer in drop-frame.
long long framesOfTimecode(const std::string& timecode, int perSecond) {
  const bool dropFrame = timecode[8] == ';';
  const long long minutes = std::stoll(timecode.substr(0, 2)) * 60 + std::stoll(timecode.substr(3, 2));
  long long label = (minutes * 60 + std::stoll(timecode.substr(6, 2))) * perSecond + std::stoll(timecode.substr(9, 2));
  if (dropFrame) label -= (perSecond / 15) * (minutes - minutes / 10);
  return label;
}

// The EDL's events: the four timecodes of each event line, and the line below it.
struct EdlEvent {
  std::string reel, sourceIn, sourceOut, recordIn, recordOut, below;
};
std::vector<EdlEvent> edlEvents(const std::string& edl) {
  std::vector<EdlEvent> events;
  std::istringstream lines(edl);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    EdlEvent event;
    event.reel = line.substr(5, 8);
    std::istringstream fields(line.substr(29));
    fields >> event.sourceIn >> event.sourceOut >> event.recordIn >> event.recordOut;
    std::getline(lines, event.below);
    events.push_back(event);
  }
  return events;
}

// ---------------------------------------------------------------- the rules of the timing

struct TicksCase {
  const char* what;
  std::vector<int64_t> ticks;  // in 1/100 s
  std::vector<double> seconds;
};

class SecondsFromTicks : public ::testing::TestWithParam<TicksCase> {};

// At a nominal 25 a second, a frame lasts 0.04 s.
TEST_P(SecondsFromTicks, CountFromTheFirstFrameAndFillWhatTheDecodeLeftOut) {
  const std::vector<double> seconds = secondsFromTicks(GetParam().ticks, {1, 100}, {25, 1});
  ASSERT_EQ(seconds.size(), GetParam().seconds.size());
  for (std::size_t i = 0; i < seconds.size(); ++i) EXPECT_NEAR(seconds[i], GetParam().seconds[i], 1e-12) << i;
}

const int64_t kNone = kNoFrameTime;

INSTANTIATE_TEST_SUITE_P(
    Rules, SecondsFromTicks,
    ::testing::Values(TicksCase{"from the first frame's time", {140, 144, 164}, {0, 0.04, 0.24}},
                      TicksCase{"a frame without a time comes a frame after the one before", {10, kNone, 30},
                                {0, 0.04, 0.2}},
                      TicksCase{"a time not after the one before comes a frame after it", {10, 20, 15, 40},
                                {0, 0.1, 0.14, 0.3}},
                      TicksCase{"slots before the first time come a frame apart", {kNone, kNone, 100}, {0, 0.04, 0.08}},
                      TicksCase{"no time at all: none", {kNone, kNone}, {}}),
    CaseName());

struct GridCase {
  const char* what;
  std::vector<double> frameSeconds;  // of frames 1, 2, ...
  std::vector<ExportItem> items;
  std::vector<long long> ins;
  std::vector<long long> durations;
};

class GridPlacements : public ::testing::TestWithParam<GridCase> {};

// On a 25 a second grid: each item from the grid frame nearest its start to
// the one nearest its end, at least one long, never before the one above.
TEST_P(GridPlacements, LayItemsEndToEndAtTheirNearestGridFrames) {
  ExportTiming timing = constantRateTiming(25);
  timing.frameSeconds = GetParam().frameSeconds;
  const std::vector<GridPlacement> placed = gridPlacements(timing, GetParam().items);
  ASSERT_EQ(placed.size(), GetParam().ins.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(placed[i].sourceIn, GetParam().ins[i]) << "item " << i + 1;
    EXPECT_EQ(placed[i].duration, GetParam().durations[i]) << "item " << i + 1;
    EXPECT_EQ(placed[i].recordIn, placed[i].sourceIn);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GridPlacements,
    ::testing::Values(
        // Frames 2 and 3 shown for a fifth of a second each: 0.24 s and 0.28 s on the grid.
        GridCase{"a slow stretch lasts as long as it plays", {0, 0.04, 0.24, 0.44, 0.48},
                 {ExportItem{1, 1, 2, {}, 0}, ExportItem{2, 3, 5, {}, 0}}, {0, 6}, {6, 7}},
        // 0.05 s is 1.25 grid frames, 0.17 s 4.25.
        GridCase{"times between grid frames go to the nearest", {0, 0.05, 0.09, 0.13}, {ExportItem{1, 1, 1, {}, 0},
                 ExportItem{2, 2, 4, {}, 0}}, {0, 1}, {1, 3}},
        // Frames a 200th of a second apart: each still gets a grid frame, one after the other.
        GridCase{"a burst faster than the grid", {0, 0.005, 0.01, 0.015}, {ExportItem{1, 1, 1, {}, 0},
                 ExportItem{2, 2, 2, {}, 0}, ExportItem{3, 3, 4, {}, 0}}, {0, 1, 2}, {1, 1, 1}},
        GridCase{"frames past the last known go on at the grid's rate", {0, 0.2},
                 {ExportItem{1, 1, 2, {}, 0}, ExportItem{2, 3, 4, {}, 0}}, {0, 6}, {6, 2}}),
    CaseName());

// ---------------------------------------------------------------- a variable-rate clip

// The clip the report of the times was first seen on: 220 frames, 101 to
// 120 shown for a fifth of a second each and the rest at 25 a second, a cut
// at frame 121 (8.000 s by ffprobe, where 120 / the average rate says 6.545).
std::string variableRateClip() {
  const std::string filter =
      "[0]trim=end_frame=120,setpts=PTS-STARTPTS,format=yuv420p[a];"
      "[1]trim=end_frame=100,setpts=PTS-STARTPTS,format=yuv420p[b];[a][b]concat=n=2:v=1[c];"
      "[c]setpts='round(if(lt(N,100),N/25,if(lt(N,120),4+(N-100)/5,8+(N-120)/25))/TB)'[v]";
  return ffmpegMadeOnce("-v error -y -f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i mandelbrot=s=320x240:r=25 "
                        "-filter_complex " + shellQuote(filter) +
                            " -map '[v]' -fps_mode passthrough -c:v libx264 -preset veryfast -bf 3",
                        "vfr.mp4");
}

// The clip analysed by shotscene, in a folder the test's exports write into.
struct AnalysedClip {
  TempDir dir;
  std::string video;
  explicit AnalysedClip(const std::string& made, const std::string& name) {
    video = dir.file(name);
    fs::copy_file(made, video);
    const RunResult run = runShotscene({video});
    EXPECT_EQ(run.exitCode, 0) << run.output;
  }
  std::string result(const std::string& suffix) const {
    const std::string name = fs::path(video).filename().string();
    return dir.file(name.substr(0, name.find('.')) + suffix);
  }
};

TEST(ExportTimes, EveryExportOfAVariableRateClipTimesItsShotsAsFfprobeDoes) {
  AnalysedClip clip(variableRateClip(), "vfr.mp4");
  ASSERT_EQ(readFile(clip.result("_shots.txt")), "1 120 30 59 88\n121 220 145 169 193\n") << "the cut at frame 121";
  const std::vector<double> shown = probedSeconds(clip.video);
  ASSERT_EQ(shown.size(), 220u);
  ASSERT_NEAR(shown[120] - shown[0], 8.0, 1e-9);
  const ProgramResult run = runExport({clip.video, "csv", "edl", "otio", "markers", "--start-timecode", "10:00:00:00"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;

  // Shot k from frame a to b: from a's time to b's end, the next frame's time
  // or, for the last, one frame at the stream's 25 a second after its own.
  struct Shot {
    int first, last;
  };
  const std::vector<Shot> shots = {{1, 120}, {121, 220}};
  const auto start = [&](const Shot& s) { return shown[s.first - 1] - shown[0]; };
  const auto end = [&](const Shot& s) {
    return s.last < 220 ? shown[s.last] - shown[0] : shown[s.last - 1] - shown[0] + 1 / 25.0;
  };

  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(readCsvRows(readFile(clip.result("_shots.csv")), rows));
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t s = 0; s < shots.size(); ++s) {
    const std::vector<std::string>& row = rows[s + 1];
    ASSERT_EQ(row.size(), 14u);
    EXPECT_NEAR(std::stod(row[7]), start(shots[s]), 0.0005) << "start_seconds of shot " << s + 1;
    EXPECT_NEAR(std::stod(row[8]), end(shots[s]), 0.0005) << "end_seconds of shot " << s + 1;
    EXPECT_NEAR(std::stod(row[10]), end(shots[s]) - start(shots[s]), 0.0005) << "length_seconds";
  }
  EXPECT_EQ(rows[2][5], "00:00:08.000") << "start_time of shot 2";

  // On the 25 a second grid from 10:00:00:00, each at the frame nearest its time.
  const long long tc = 10LL * 3600 * 25;
  const std::vector<EdlEvent> events = edlEvents(readFile(clip.result("_shots.edl")));
  ASSERT_EQ(events.size(), 2u);
  for (std::size_t s = 0; s < shots.size(); ++s) {
    const long long in = tc + std::llround(start(shots[s]) * 25);
    const long long out = tc + std::llround(end(shots[s]) * 25);
    EXPECT_EQ(framesOfTimecode(events[s].sourceIn, 25), in);
    EXPECT_EQ(framesOfTimecode(events[s].sourceOut, 25), out);
    EXPECT_EQ(events[s].recordIn, events[s].sourceIn);
    EXPECT_EQ(events[s].recordOut, events[s].sourceOut);
  }
  EXPECT_EQ(events[1].sourceIn, "10:00:08:00");
  EXPECT_EQ(events[1].sourceOut, "10:00:12:00");

  const std::string ranges = python(
      "import json, sys\n"
      "t = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "print(t['global_start_time']['value'], t['global_start_time']['rate'])\n"
      "for track in t['tracks']['children']:\n"
      "    for c in track['children']:\n"
      "        r = c['source_range']\n"
      "        a = c['media_references']['DEFAULT_MEDIA']['available_range']\n"
      "        print(track['kind'], r['start_time']['value'], r['duration']['value'], r['duration']['rate'],\n"
      "              a['start_time']['value'], a['duration']['value'])\n",
      {clip.result("_shots.otio")});
  EXPECT_EQ(ranges, "900000.0 25.0\nVideo 900000.0 200.0 25.0 900000.0 300.0\nVideo 900200.0 100.0 25.0 900000.0 300.0\n")
      << "the first shot plays 8 s, 200 frames at 25, the second 4 s";
  const std::string markers = readFile(clip.result("_scenes_markers.edl"));
  EXPECT_NE(markers.find("\n001  001      V     C        10:00:00:00 10:00:00:01 10:00:00:00 10:00:00:01\n"),
            std::string::npos)
      << markers;
}

// ---------------------------------------------------------------- constant rates

struct RateCase {
  const char* what;
  const char* rate;      // as ffmpeg is told it
  const char* timecode;  // the video's own; "" for none
  int perSecond;         // the timecode's count
  double exactRate;
  const char* fcm;
  const char* firstIn;   // the first event's source in
};

class ExportRates : public ::testing::TestWithParam<RateCase> {};

// Sixty frames with sound and the video's own timecode; shots 1-20, 21-45,
// 46-60 and scenes 1-20, 21-60.
std::string rateVideo(const RateCase& c) {
  std::string options = std::string("-v error -y -f lavfi -i testsrc2=s=160x120:r=") + c.rate +
                        " -f lavfi -i sine=d=3 -frames:v 60 -c:v libx264 -preset veryfast -bf 2 -c:a aac -shortest";
  if (*c.timecode != '\0') options += std::string(" -timecode '") + c.timecode + "'";
  return ffmpegMadeOnce(options, "clip.mov");
}

struct TableFolder {
  TempDir dir;
  std::string video;
  explicit TableFolder(const std::string& made) {
    video = dir.file("clip.mov");
    fs::copy_file(made, video);
    writeText(dir.file("clip_shots.txt"), "1 20 5 10 15\n21 45 27 33 39\n46 60 49 52 56\n");
    writeText(dir.file("clip_scenes.txt"), "1 20 5 10 15 0 0\n21 60 27 33 39 49 52\n");
  }
};

TEST_P(ExportRates, EdlCountsTheVideosTimecodeOnReelAxWithTheSceneMarkers) {
  const RateCase& c = GetParam();
  TableFolder folder(rateVideo(c));
  const ProgramResult run = runExport({folder.video, "edl", "markers"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string edl = readFile(folder.dir.file("clip_shots.edl"));
  EXPECT_EQ(edl.substr(0, edl.find("\n\n") + 1), std::string("TITLE: clip\nFCM: ") + c.fcm + "\n");
  const std::vector<EdlEvent> events = edlEvents(edl);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].sourceIn, c.firstIn);
  const long long start = framesOfTimecode(c.firstIn, c.perSecond);
  const int lasts[] = {20, 45, 60};
  for (std::size_t e = 0; e < events.size(); ++e) {
    EXPECT_EQ(events[e].reel, "AX      ");
    EXPECT_EQ(events[e].below, "* FROM CLIP NAME: clip.mov");
    EXPECT_EQ(framesOfTimecode(events[e].sourceOut, c.perSecond), start + lasts[e]);
    EXPECT_EQ(events[e].recordIn, events[e].sourceIn);
    EXPECT_EQ(events[e].recordOut, events[e].sourceOut);
  }
  const std::string markers = readFile(folder.dir.file("clip_scenes_markers.edl"));
  const std::vector<EdlEvent> marks = edlEvents(markers);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].recordIn, c.firstIn);
  EXPECT_EQ(framesOfTimecode(marks[1].recordIn, c.perSecond), start + 20);
  EXPECT_EQ(framesOfTimecode(marks[1].recordOut, c.perSecond), start + 21) << "a marker is a frame long";
  EXPECT_EQ(marks[0].below, " |C:ResolveColorBlue |M:Scene 1 |D:20");
  EXPECT_EQ(marks[1].below, " |C:ResolveColorBlue |M:Scene 2 |D:40");
}

TEST_P(ExportRates, OtioNamesItsSchemasAndMarksEachSceneOnTheClipItStartsIn) {
  const RateCase& c = GetParam();
  TableFolder folder(rateVideo(c));
  const ProgramResult run = runExport({folder.video, "otio"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const long long start = framesOfTimecode(c.firstIn, c.perSecond);
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.17g", c.exactRate);
  const std::string checked = python(
      "import json, sys\n"
      "t = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "start, rate = float(sys.argv[2]), float(sys.argv[3])\n"
      "def time(v, schema='RationalTime.1'):\n"
      "    assert v['OTIO_SCHEMA'] == schema and v['rate'] == rate, v\n"
      "    return v['value']\n"
      "def span(r):\n"
      "    assert r['OTIO_SCHEMA'] == 'TimeRange.1', r\n"
      "    return (time(r['start_time']), time(r['duration']))\n"
      "assert t['OTIO_SCHEMA'] == 'Timeline.1'\n"
      "assert time(t['global_start_time']) == start\n"
      "assert t['tracks']['OTIO_SCHEMA'] == 'Stack.1'\n"
      "for track in t['tracks']['children']:\n"
      "    assert track['OTIO_SCHEMA'] == 'Track.1'\n"
      "    print(track['kind'], [span(m['marked_range']) for m in track['markers']])\n"
      "    for c in track['children']:\n"
      "        assert c['OTIO_SCHEMA'] == 'Clip.2', c['OTIO_SCHEMA']\n"
      "        media = c['media_references'][c['active_media_reference_key']]\n"
      "        assert media['OTIO_SCHEMA'] == 'ExternalReference.1'\n"
      "        assert span(media['available_range']) == (start, 60.0)\n"
      "        for m in c['markers']:\n"
      "            assert m['OTIO_SCHEMA'] == 'Marker.2'\n"
      "        print(' ', c['name'], span(c['source_range']), [(m['name'], span(m['marked_range'])) for m in c['markers']])\n",
      {folder.dir.file("clip_shots.otio"), std::to_string(start), rate});
  const std::string s = std::to_string(start) + ".0";
  const auto at = [&](int frames) { return std::to_string(start + frames) + ".0"; };
  EXPECT_EQ(checked,
            "Video [(0.0, 20.0), (20.0, 40.0)]\n"
            "  Shot 1 (" + s + ", 20.0) [('Scene 1', (" + s + ", 20.0))]\n"
            "  Shot 2 (" + at(20) + ", 25.0) [('Scene 2', (" + at(20) + ", 25.0))]\n"
            "  Shot 3 (" + at(45) + ", 15.0) []\n"
            "Audio []\n"
            "  Shot 1 (" + s + ", 20.0) []\n"
            "  Shot 2 (" + at(20) + ", 25.0) []\n"
            "  Shot 3 (" + at(45) + ", 15.0) []\n")
      << "the sound cut where the pictures are, each scene marked on the clip it starts in";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ExportRates,
    ::testing::Values(RateCase{"23.976 at 01:00:00:00", "24000/1001", "01:00:00:00", 24, 24000.0 / 1001,
                               "NON-DROP FRAME", "01:00:00:00"},
                      RateCase{"25 without a timecode", "25", "", 25, 25, "NON-DROP FRAME", "00:00:00:00"},
                      RateCase{"29.97 drop-frame at 00:59:59;28", "30000/1001", "00:59:59;28", 30, 30000.0 / 1001,
                               "DROP FRAME", "00:59:59;28"},
                      RateCase{"59.94 drop-frame at 01:00:00;00", "60000/1001", "01:00:00;00", 60, 60000.0 / 1001,
                               "DROP FRAME", "01:00:00;00"}),
    CaseName());

struct StartCase {
  const char* what;
  std::vector<std::string> switches;
  const char* firstIn;  // the first event's source in; "" when the export refuses
  const char* reel;
};

class ExportStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ExportStart, SwitchesOverrideTheVideosTimecodeAndReel) {
  const RateCase video{"29.97 at 01:00:00;00", "30000/1001", "01:00:00;00", 30, 30000.0 / 1001, "", ""};
  TableFolder folder(rateVideo(video));
  std::vector<std::string> arguments = {folder.video, "edl"};
  arguments.insert(arguments.end(), GetParam().switches.begin(), GetParam().switches.end());
  const ProgramResult run = runExport(arguments);
  if (*GetParam().firstIn == '\0') {
    EXPECT_EQ(run.exitCode, kExitFailure);
    EXPECT_NE(run.errors.find("is no timecode at the video's rate"), std::string::npos) << run.errors;
    EXPECT_FALSE(fileExists(folder.dir.file("clip_shots.edl")));
    return;
  }
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<EdlEvent> events = edlEvents(readFile(folder.dir.file("clip_shots.edl")));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].sourceIn, GetParam().firstIn);
  EXPECT_EQ(events[0].recordIn, GetParam().firstIn);
  EXPECT_EQ(events[0].reel, GetParam().reel);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ExportStart,
    ::testing::Values(StartCase{"the video's own", {}, "01:00:00;00", "AX      "},
                      StartCase{"a drop-frame start asked for", {"--start-timecode", "10:00:00;00"}, "10:00:00;00",
                                "AX      "},
                      StartCase{"a non-drop start counts every label", {"--start-timecode", "00:00:10:00"},
                                "00:00:10:00", "AX      "},
                      StartCase{"the reel from the file name", {"--reel"}, "01:00:00;00", "CLIP    "},
                      StartCase{"a label drop-frame skips", {"--start-timecode", "00:01:00;00"}, "", ""},
                      StartCase{"a frame past the count", {"--start-timecode", "00:00:00:30"}, "", ""}),
    CaseName());

struct ConstantCase {
  const char* what;
  const char* options;  // ffmpeg's, for 75 frames of a test pattern
  const char* name;
  float fps;            // as the analysis reads it
};

class ExportConstantRate : public ::testing::TestWithParam<ConstantCase> {};

// A video whose frames keep to its rate is timed frame / rate, as it always
// was: the CSV is byte for byte the constant-rate one, wherever its clock starts.
TEST_P(ExportConstantRate, KeepsTheCsvByteForByte) {
  const ConstantCase& c = GetParam();
  TempDir dir;
  const std::string video = dir.file(c.name);
  fs::copy_file(ffmpegMadeOnce(std::string("-v error -y -f lavfi -i testsrc2=s=160x120:r=") + c.options, c.name),
                video);
  const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
  writeText(dir.file(stem + "_shots.txt"), "1 20 5 10 15\n21 45 27 33 39\n46 75 49 52 56\n");
  ASSERT_EQ(runExport({video, "csv"}).exitCode, 0);
  ExportTable table;
  ASSERT_TRUE(loadExportTable(video, false, table).empty());
  ExportVideo constant{c.name, c.fps, constantRateTiming(c.fps)};
  EXPECT_EQ(readFile(dir.file(stem + "_shots.csv")), exportCsv(table, constant));
}

INSTANTIATE_TEST_SUITE_P(
    Containers, ExportConstantRate,
    ::testing::Values(
        ConstantCase{"a transport stream whose clock starts at 1.4 s",
                     "25 -frames:v 75 -c:v libx264 -preset veryfast -bf 3", "late.ts", 25},
        ConstantCase{"29.97 in Matroska, timed to the millisecond",
                     "30000/1001 -frames:v 75 -c:v libx264 -preset veryfast -bf 3", "ntsc.mkv",
                     static_cast<float>(30000.0 / 1001)},
        ConstantCase{"23.976 in MP4 with a timecode", "24000/1001 -frames:v 75 -c:v libx264 -timecode 01:00:00:00",
                     "film.mp4", static_cast<float>(24000.0 / 1001)},
        ConstantCase{"an MPEG-2 program stream", "25 -frames:v 75 -c:v mpeg2video -bf 2 -f vob", "dvd.mpg", 25}),
    CaseName());

}  // namespace
