// A run's keyframe images read while its decode goes on, from the nearest key
// frame before each on a container that places packets by an index, in one
// forward pass on a program stream: either way every shot and scene image is
// the JPEG of the reader's own frame at its position, and a run whose shots
// all come as its decode told them reads no frame again.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "app/run_control.h"
#include "output/result_names.h"
#include "records/run_progress.h"
#include "support/made_once.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace fs = std::filesystem;

namespace {

struct ReadingCase {
  std::string what;
  std::string file;
  std::string encoding;  // ffmpeg's output options
};

void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.what; }

// Sixteen shots of a second and a half, hard cuts between them.
std::string editOf(const ReadingCase& c) {
  const char* sources[] = {"testsrc2", "mandelbrot", "smptebars", "testsrc", "rgbtestsrc", "yuvtestsrc",
                           "cellauto", "life"};
  std::string command = "-v error -y";
  std::string graph;
  for (int shot = 0; shot < 16; ++shot) {
    command += std::string(" -t 1.5 -f lavfi -i ") + sources[shot % 8] + "=s=192x144:r=25";
    graph += "[" + std::to_string(shot) + "]format=yuv420p,hue=H=" + std::to_string(shot) + "[s" +
             std::to_string(shot) + "];";
  }
  for (int shot = 0; shot < 16; ++shot) graph += "[s" + std::to_string(shot) + "]";
  return ffmpegMadeOnce(command + " -filter_complex '" + graph + "concat=n=16[v]' -map '[v]' " + c.encoding,
                        c.file);
}

std::string jpegOf(const cv::Mat& frame) {
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(cv::imencode(".jpg", frame, bytes));
  return std::string(bytes.begin(), bytes.end());
}

class KeyframeReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(KeyframeReading, GivesEveryImageTheReadersFrame) {
  const ReadingCase& c = GetParam();
  TempDir dir;
  const std::string video = dir.file(c.file);
  fs::copy_file(editOf(c), video);
  const std::vector<cv::Mat> frames = decodedFrames(video);
  ASSERT_GE(frames.size(), 600u);

  RunRequest request;
  request.videoPath = video;
  request.shotKeyframes = true;
  request.sceneKeyframes = true;
  request.resultBase = basePath(video);
  RunProgress progress;
  request.progress = &progress;
  RunAnalysis found;
  ASSERT_FALSE(runShotscene(request, found).has_value());
  ASSERT_GE(found.shots.size(), 6u) << "the cuts are found";
  EXPECT_EQ(readRunProgress(progress).framesReadAgain, 0);

  const std::string base = basePath(video);
  for (std::size_t s = 0; s < found.shots.size(); ++s) {
    const int keyframes[] = {found.shots[s].keyframe1, found.shots[s].keyframe2, found.shots[s].keyframe3};
    for (int d = 1; d <= 3; ++d) {
      const std::string image =
          base + "_Shot_Keyframes/shot" + std::to_string(s + 1) + "_" + std::to_string(d) + ".jpg";
      ASSERT_TRUE(fileExists(image)) << image;
      EXPECT_EQ(readFile(image), jpegOf(frames[keyframes[d - 1] - 1])) << image;
    }
  }
  int sceneImages = 0;
  for (std::size_t scene = 0; scene < found.scenes.size(); ++scene) {
    const SceneRecord& record = found.scenes[scene].record;
    const int keyframes[] = {record.keyframe1, record.keyframe2, record.keyframe3, record.keyframe4,
                             record.keyframe5};
    for (int i = 1; i <= found.scenes[scene].keyframeCount; ++i) {
      const std::string image =
          base + "_Scene_Keyframes/scene" + std::to_string(scene + 1) + "_" + std::to_string(i) + ".jpg";
      ASSERT_TRUE(fileExists(image)) << image;
      EXPECT_EQ(readFile(image), jpegOf(frames[keyframes[i - 1]])) << image;
      ++sceneImages;
    }
  }
  EXPECT_GT(sceneImages, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, KeyframeReading,
    ::testing::Values(
        ReadingCase{"H.264 with B-frames in MP4", "edit.mp4", "-c:v libx264 -pix_fmt yuv420p -bf 3"},
        ReadingCase{"FFV1 in Matroska", "edit.mkv", "-c:v ffv1 -g 10"},
        ReadingCase{"MPEG-2 in a program stream", "edit.mpg", "-c:v mpeg2video -q:v 3 -f mpeg"}),
    CaseName());

}  // namespace
