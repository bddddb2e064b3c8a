// The cut lists: where each shot starts, for encoders (x264's qpfile, the
// JSON of the tools that split an encode at scene changes) and for
// subtitle editors (their keyframe list), byte for byte and as x264 takes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/export_videos.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace {

struct BytesCase {
  const char* what;
  const char* rate;
  std::string qpfile;
  std::string keyframes;
  std::string json;
};

class CutListFiles : public ::testing::TestWithParam<BytesCase> {};

// Shots from frame 1, 25 and 101 of the table: frames 0, 24 and 100 as an
// encoder counts them. Times worked by hand: frame n ends at n / 25 s, or
// n * 1001 / 30000 s at 29.97, to the microsecond.
TEST_P(CutListFiles, AreWrittenExactly) {
  TempDir dir;
  const std::string video = dir.file("clip.mkv");
  writeRateVideo(video, GetParam().rate);
  writeText(dir.file("clip_shots.txt"), "1 24 6 12 18\n25 100 40 60 80\n101 250 130 170 210\n");
  // Only the shots count: the scenes change nothing.
  writeText(dir.file("clip_scenes.txt"), "1 250 6 12 18 40 60\n");
  const ProgramResult run = runExport({video, "qpfile", "keyframes", "scenes-json", "--scenes"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, dir.file("clip_shots.qp") + "\n" + dir.file("clip_keyframes.txt") + "\n" +
                            dir.file("clip_scenes.json") + "\n");
  EXPECT_EQ(readFile(dir.file("clip_shots.qp")), GetParam().qpfile);
  EXPECT_EQ(readFile(dir.file("clip_keyframes.txt")), GetParam().keyframes);
  EXPECT_EQ(readFile(dir.file("clip_scenes.json")), GetParam().json);
}

#define JSON_SHOT(n, start, end, startSeconds, endSeconds)                                              \
  "        {\"shot\": " #n ", \"start_frame\": " #start ", \"end_frame\": " #end ", \"start_seconds\": " \
  #startSeconds ", \"end_seconds\": " #endSeconds "}"

INSTANTIATE_TEST_SUITE_P(
    Rates, CutListFiles,
    ::testing::Values(
        BytesCase{"25 fps", "25", "0 I -1\n24 I -1\n100 I -1\n", "# keyframe format v1\nfps 0\n0\n24\n100\n",
                  "{\n    \"video\": \"clip.mkv\",\n    \"frame_rate\": 25.0,\n    \"frames\": 250,\n"
                  "    \"cuts\": [24, 100],\n    \"shots\": [\n" JSON_SHOT(1, 0, 24, 0.0, 0.96) ",\n"
                  JSON_SHOT(2, 24, 100, 0.96, 4.0) ",\n" JSON_SHOT(3, 100, 250, 4.0, 10.0) "\n    ]\n}\n"},
        BytesCase{"29.97 fps", "30000/1001", "0 I -1\n24 I -1\n100 I -1\n",
                  "# keyframe format v1\nfps 0\n0\n24\n100\n",
                  "{\n    \"video\": \"clip.mkv\",\n    \"frame_rate\": 29.97002997002997,\n    \"frames\": 250,\n"
                  "    \"cuts\": [24, 100],\n    \"shots\": [\n" JSON_SHOT(1, 0, 24, 0.0, 0.8008) ",\n"
                  JSON_SHOT(2, 24, 100, 0.8008, 3.336667) ",\n" JSON_SHOT(3, 100, 250, 3.336667, 8.341667)
                  "\n    ]\n}\n"}),
    CaseName());

// The 0-based first frame of every shot of the analysis's table.
std::vector<int> shotStarts(const std::string& table) {
  std::vector<int> starts;
  for (const std::vector<int>& row : readIntRows(table, 5)) starts.push_back(row[0] - 1);
  return starts;
}

// The frames, counted from 0, that are key frames of the encoded file.
std::vector<int> keyFrames(const std::string& encoded) {
  const ProgramResult probe = runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_frames",
                                          "-show_entries", "frame=key_frame", "-of", "json", "file:" + encoded});
  EXPECT_EQ(probe.exitCode, 0) << probe.errors;
  TempDir dir;
  writeText(dir.file("frames.json"), probe.output);
  std::vector<int> frames;
  const std::string printed = python(
      "import json, sys\n"
      "frames = json.load(open(sys.argv[1]))['frames']\n"
      "print(' '.join(str(n) for n, f in enumerate(frames) if f['key_frame'] == 1), len(frames))\n",
      {dir.file("frames.json")});
  std::istringstream numbers(printed);
  for (int frame; numbers >> frame;) frames.push_back(frame);
  return frames;  // the last number is the count of frames
}

std::vector<int> withCount(std::vector<int> frames, int count) {
  frames.push_back(count);
  return frames;
}

class EncoderKeyFrames : public ::testing::TestWithParam<ChapterClip> {};

// x264 takes a list with a wrong line without a word, so the key frames of
// what it made are the check: one at every shot start and nowhere else, and
// a list one frame late moves them all.
TEST_P(EncoderKeyFrames, FallExactlyOnTheShotStarts) {
  const std::string missing = programMissing("x264", "x264");
  if (!missing.empty()) GTEST_SKIP() << missing;
  TempDir dir;
  const std::string video = dir.file(std::string("clip.") + GetParam().container);
  writeChapterClip(video, GetParam());
  ASSERT_EQ(runShotscene({video}).exitCode, 0);
  ASSERT_EQ(runExport({video, "qpfile"}).exitCode, 0);
  const std::vector<int> starts = shotStarts(dir.file("clip_shots.txt"));
  const int frames = readIntRows(dir.file("clip_shots.txt"), 5).back()[1];

  // The encoder is given every frame the analysis numbered, in order.
  const ProgramResult raw = runProgram({"ffmpeg", "-v", "error", "-i", "file:" + video, "-fps_mode", "passthrough",
                                        "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", "file:" + dir.file("clip.y4m")});
  ASSERT_EQ(raw.exitCode, 0) << raw.errors;
  const auto encode = [&](const std::string& qpfile, const std::string& output) {
    const ProgramResult run = runProgram({"x264", "--quiet", "--preset", "ultrafast", "--qpfile", qpfile, "--scenecut",
                                          "0", "--keyint", std::to_string(10 * frames), "-o", output,
                                          dir.file("clip.y4m")});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
  };
  encode(dir.file("clip_shots.qp"), dir.file("encoded.mkv"));
  EXPECT_EQ(keyFrames(dir.file("encoded.mkv")), withCount(starts, frames));

  std::string late;
  std::vector<int> lateStarts = {0};  // the first frame is a key frame whatever the list says
  for (int start : starts) {
    late += std::to_string(start + 1) + " I -1\n";
    lateStarts.push_back(start + 1);
  }
  writeText(dir.file("late.qp"), late);
  encode(dir.file("late.qp"), dir.file("late.mkv"));
  EXPECT_EQ(keyFrames(dir.file("late.mkv")), withCount(lateStarts, frames));
}

// The JSON and the subtitle editors' list, read as their readers read them,
// agree with the analysis's table.
TEST_P(EncoderKeyFrames, TheJsonAndTheKeyframeListNameTheSameFrames) {
  TempDir dir;
  const std::string name = "cut \"list\" \\ test";
  const std::string video = dir.file(name + "." + GetParam().container);
  writeChapterClip(video, GetParam());
  ASSERT_EQ(runShotscene({video}).exitCode, 0);
  ASSERT_EQ(runExport({video, "scenes-json", "keyframes"}).exitCode, 0);
  const auto rows = readIntRows(dir.file(name + "_shots.txt"), 5);
  std::string expected;
  for (const auto& row : rows) {
    expected += std::to_string(row[0] - 1) + " " + std::to_string(row[1]) + "\n";
  }
  char rateText[32];
  std::snprintf(rateText, sizeof rateText, "%.17g", GetParam().fps);
  // Each shot's start and end frame, its times checked against the rate, the cuts against the starts.
  const std::string shots = python(
      "import json, sys\n"
      "with open(sys.argv[1], encoding='utf-8') as f:\n"
      "    scenes = json.load(f)\n"
      "rate = float(sys.argv[3])\n"
      "assert scenes['video'] == sys.argv[2], scenes['video']\n"
      "assert abs(scenes['frame_rate'] - rate) < 1e-9, scenes['frame_rate']\n"
      "shots = scenes['shots']\n"
      "assert scenes['frames'] == shots[-1]['end_frame']\n"
      "assert scenes['cuts'] == [s['start_frame'] for s in shots[1:]], scenes['cuts']\n"
      "for number, shot in enumerate(shots, 1):\n"
      "    assert shot['shot'] == number\n"
      "    assert abs(shot['start_seconds'] - shot['start_frame'] / rate) < 1e-6, shot\n"
      "    assert abs(shot['end_seconds'] - shot['end_frame'] / rate) < 1e-6, shot\n"
      "    print(shot['start_frame'], shot['end_frame'])\n",
      {dir.file(name + "_scenes.json"), name + "." + GetParam().container, rateText});
  EXPECT_EQ(shots, expected);
  std::string list = "# keyframe format v1\nfps 0\n";
  for (const auto& row : rows) list += std::to_string(row[0] - 1) + "\n";
  EXPECT_EQ(readFile(dir.file(name + "_keyframes.txt")), list);
}

INSTANTIATE_TEST_SUITE_P(Clips, EncoderKeyFrames,
                         ::testing::Values(ChapterClip{"MP4 at 25 fps", "25", 25, "mp4"},
                                           ChapterClip{"Matroska at 29.97 fps", "30000/1001", 30000.0 / 1001,
                                                       "mkv"}),
                         CaseName());

}  // namespace
