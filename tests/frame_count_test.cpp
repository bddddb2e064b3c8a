// A run's frame count is the number of frames its one decode delivers, up to
// and including the last one that decodes, whatever the container claims.
// Every result must agree with it: the shot table, the scene table, both
// timelines, the keyframes and their images.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "support/avi_chunks.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCompleted =
    "Shot segmentation analysis...\nScene segmentation analysis...\nCompleted!\n";

// A run that has not ended by then hangs; a run that needs this much memory
// sized something from the container's claim. Both far above what 2 to 4
// seconds of small video take (well under a second, under 150 MB here).
constexpr int kHangSeconds = 60;
constexpr long kMemoryBoundKiB = 600L * 1024;

// How the test counts the frames a run must report, without the binary.
enum class Counter {
  // The reader front to back, up to its first failed read: for files whose
  // frames all decode until the data ends, where the reader alone decides
  // whether a last, partly written frame still decodes.
  readerUntilFirstFailure,
  // The reader read on past failed reads, up to its last picture: a frame
  // that fails inside the video keeps its place.
  readerThroughLastPicture,
  // ffprobe decoding every packet: blind to any count a header holds, so
  // also a check that the reader does not stop early on these containers.
  ffprobeDecode,
};

int ffprobeFrames(const std::string& path) {
  const std::string output = commandOutput(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
      shellQuote(path));
  return std::atoi(output.c_str());
}

int countFrames(const std::string& path, Counter counter) {
  switch (counter) {
    case Counter::readerUntilFirstFailure: return static_cast<int>(decodedFrames(path).size());
    case Counter::readerThroughLastPicture: return framesThroughLastReadable(path);
    case Counter::ffprobeDecode: return ffprobeFrames(path);
  }
  return -1;
}

// What the container claims (the reader's CAP_PROP_FRAME_COUNT) against the
// frames there are, so that each row is the case it says it is.
using Claim = std::function<bool(double claimed, int frames)>;

bool claimsFarMore(double claimed, int frames) { return claimed >= 1000.0 * frames; }
bool claimsMore(double claimed, int frames) { return claimed > frames; }
bool claimsFewer(double claimed, int frames) { return claimed > 1 && claimed < frames; }
bool claimsNoCount(double claimed, int) { return claimed <= 1; }
bool claimsEveryFrame(double claimed, int frames) { return claimed == frames; }

using MakeVideo = std::function<std::string(const TempDir&)>;

struct CountCase {
  const char* what;
  MakeVideo make;
  Counter counter;
  Claim claim;
};

std::vector<cv::Mat> threeShots(int width, int height, const std::vector<int>& lengths) {
  return shotFrames(width, height, lengths, {1, 2, 3});
}

// An MJPEG AVI of the shots, its bytes then changed by `edit`.
MakeVideo mjpegAvi(const std::string& name, std::vector<int> lengths,
                   std::function<void(std::string&)> edit = nullptr) {
  return [=](const TempDir& dir) {
    const std::string path = dir.file(name);
    writeMjpegVideo(path, threeShots(160, 120, lengths), 25);
    if (edit) {
      std::string bytes = readFile(path);
      edit(bytes);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    return path;
  };
}

// The shots encoded by ffmpeg with the given output options.
MakeVideo encoded(const std::string& name, std::vector<int> lengths, const std::string& options) {
  return [=](const TempDir& dir) {
    const std::string lossless = dir.file("source.avi");
    writeLosslessVideo(lossless, threeShots(320, 240, lengths), 25);
    const std::string path = dir.file(name);
    EXPECT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(lossless) + " " + options + " " + shellQuote(path)), 0);
    fs::remove(lossless);
    return path;
  };
}

void cutToSixTenths(std::string& bytes) { bytes.resize(bytes.size() * 6 / 10); }

void claimHundredMillionFrames(std::string& bytes) {
  // The main header and the video stream header each hold one count.
  EXPECT_GE(claimFrameCount(bytes, 100000000u), 2);
}

const std::vector<CountCase>& countCases() {
  static const std::vector<CountCase> cases{
      {"an AVI cut short claims more frames than it holds",
       mjpegAvi("cut.avi", {25, 25, 25}, cutToSixTenths), Counter::readerUntilFirstFailure, claimsMore},
      {"an AVI of 2 seconds whose header claims a hundred million frames",
       mjpegAvi("inflated.avi", {20, 15, 15}, claimHundredMillionFrames), Counter::ffprobeDecode, claimsFarMore},
      {"an AVI whose last frames do not decode ends before them",
       mjpegAvi("bad_end.avi", {25, 25, 25}, [](std::string& bytes) { blankVideoFrames(bytes, {72, 73, 74}); }),
       Counter::readerUntilFirstFailure, claimsMore},
      {"an AVI with two undecodable frames inside keeps counting after them",
       mjpegAvi("bad_inside.avi", {25, 25, 25}, [](std::string& bytes) { blankVideoFrames(bytes, {33, 34}); }),
       Counter::readerThroughLastPicture, claimsEveryFrame},
      {"an MPEG-1 elementary stream claims no count",
       encoded("stream.m1v", {30, 30, 19}, "-c:v mpeg1video -f mpeg1video"), Counter::ffprobeDecode,
       claimsNoCount},
      // Encoder threads fixed: the stream, and so the count it claims, would otherwise follow the machine's cores.
      {"an MPEG program stream claims one frame fewer",
       encoded("program.mpg", {40, 30, 30}, "-c:v mpeg1video -threads 2 -f mpeg"), Counter::ffprobeDecode, claimsFewer},
      {"a raw H.264 stream claims no count",
       encoded("stream.h264", {30, 30, 30}, "-c:v libx264 -pix_fmt yuv420p -f h264"), Counter::ffprobeDecode,
       claimsNoCount},
  };
  return cases;
}

// The end of the last " --> " span of a timeline.
std::string lastSpanEnd(const std::string& timeline) {
  const std::string text = readFile(timeline);
  const std::size_t arrow = text.rfind(" --> ");
  if (arrow == std::string::npos) return "";
  const std::size_t end = text.find('\n', arrow);
  return text.substr(arrow + 5, end == std::string::npos ? std::string::npos : end - arrow - 5);
}

// A frame number's time as the timelines write it, HH:MM:SS.mmm.
std::string timeOfFrame(int frame, double fps) {
  const double seconds = frame / fps;
  const int hours = static_cast<int>(seconds / 3600);
  const int minutes = static_cast<int>(seconds / 60) % 60;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%06.3f", hours, minutes, seconds - 60.0 * (60 * hours + minutes));
  return text;
}

std::set<std::string> fileNames(const std::string& folder) {
  std::set<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.what; }

class FrameCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(FrameCount, EveryResultEndsAtTheLastFrameThatDecodes) {
  const CountCase& c = GetParam();
  TempDir dir;
  const std::string video = c.make(dir);
  const int frames = countFrames(video, c.counter);
  ASSERT_GT(frames, 10);
  double claimed = 0;
  double fps = 0;
  {
    cv::VideoCapture reader(video, cv::CAP_FFMPEG);
    ASSERT_TRUE(reader.isOpened());
    claimed = reader.get(cv::CAP_PROP_FRAME_COUNT);
    fps = reader.get(cv::CAP_PROP_FPS);
  }
  ASSERT_TRUE(c.claim(claimed, frames)) << "the container claims " << claimed << " of " << frames << " frames";

  // timeout waits for the run, so its peak is the run's: the largest resident set of it and what it waited for.
  const ProgramResult run = runProgram(
      {"timeout", std::to_string(kHangSeconds), SHOTSCENE_BINARY, video, "-kf_shot", "-kf_scene"});
  ASSERT_NE(run.exitCode, 124) << "the run did not end within " << kHangSeconds << " s";
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, kCompleted);
  EXPECT_GT(run.peakKilobytes, 0) << "no peak resident set";
  EXPECT_LT(run.peakKilobytes, kMemoryBoundKiB);

  const std::string base = video.substr(0, video.rfind('.'));
  const auto shots = readIntRows(base + "_shots.txt", 5);
  ASSERT_FALSE(shots.empty());
  int expectedFirst = 1;
  for (const auto& row : shots) {
    EXPECT_EQ(row[0], expectedFirst);
    EXPECT_GE(row[1], row[0]);
    for (int k = 2; k < 5; ++k) {
      EXPECT_GE(row[k], row[0]) << "shot " << row[0] << "-" << row[1];
      EXPECT_LE(row[k], row[1]) << "shot " << row[0] << "-" << row[1];
    }
    expectedFirst = row[1] + 1;
  }
  EXPECT_EQ(shots.back()[1], frames);

  const auto scenes = readIntRows(base + "_scenes.txt", 7);
  ASSERT_FALSE(scenes.empty());
  expectedFirst = 1;
  std::set<std::string> sceneImages;
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    const auto& row = scenes[s];
    EXPECT_EQ(row[0], expectedFirst);
    for (int k = 2; k < 7; ++k) {
      if (row[k] == 0) continue;  // a scene of one shot has three keyframes
      EXPECT_GE(row[k], row[0]) << "scene " << s + 1;
      EXPECT_LE(row[k], row[1]) << "scene " << s + 1;
      sceneImages.insert("scene" + std::to_string(s + 1) + "_" + std::to_string(k - 1) + ".jpg");
    }
    expectedFirst = row[1] + 1;
  }
  EXPECT_EQ(scenes.back()[1], frames);

  EXPECT_EQ(lastSpanEnd(base + "_shots.srt"), timeOfFrame(frames, fps));
  EXPECT_EQ(lastSpanEnd(base + "_scenes.srt"), timeOfFrame(frames, fps));

  std::set<std::string> shotImages;
  for (std::size_t s = 1; s <= shots.size(); ++s) {
    for (int d = 1; d <= 3; ++d) shotImages.insert("shot" + std::to_string(s) + "_" + std::to_string(d) + ".jpg");
  }
  EXPECT_EQ(fileNames(base + "_Shot_Keyframes"), shotImages);
  EXPECT_EQ(fileNames(base + "_Scene_Keyframes"), sceneImages);
}

INSTANTIATE_TEST_SUITE_P(Containers, FrameCount, ::testing::ValuesIn(countCases()), CaseName());

}  // namespace
