// ctest label whole-run: ShotKeyframes.ASecondRunReplacesTheImagesInTheExistingFolder:ShotKeyframes.AVideoCutShortEndsAtItsLastDecodableFrameWithEveryImage:ShotKeyframes.ALoneShotCutShortKeepsItsKeyframesInsideTheVideo
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "output/keyframe_images.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Shots of distinct textured pictures, each panning one pixel per frame so
// that no two frames of a shot are alike.
void writePanningShots(const std::string& path, const std::vector<int>& lengths) {
  std::vector<cv::Mat> frames;
  for (std::size_t shot = 0; shot < lengths.size(); ++shot) {
    for (int f = 0; f < lengths[shot]; ++f) {
      frames.push_back(texturedFrame(kWidth, kHeight, 31 + static_cast<int>(shot), f - 30, 0));
    }
  }
  writeLosslessVideo(path, frames, 25);
}

// 0-based position of the decoded frame an image resembles most.
int closestFrame(const cv::Mat& image, const std::vector<cv::Mat>& frames) {
  int best = -1;
  double bestDistance = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const double distance = cv::norm(image, frames[k], cv::NORM_L1);
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int>(k);
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<std::string> imageNames(int shots) {
  std::vector<std::string> names;
  for (int shot = 1; shot <= shots; ++shot) {
    for (int d = 1; d <= 3; ++d) names.push_back("shot" + std::to_string(shot) + "_" + std::to_string(d) + ".jpg");
  }
  std::sort(names.begin(), names.end());
  return names;
}

int keyframeOf(const std::vector<int>& row, int d) { return row[1 + d]; }

TEST(ShotKeyframes, OneImagePerKeyframeNamedByShotAndPlace) {
  TempDir dir;
  const std::string video = dir.file("pan.take2.avi");
  writePanningShots(video, {30, 30, 40});
  ASSERT_EQ(runShotscene({video, "-kf_shot"}).exitCode, 0);

  const std::vector<std::vector<int>> shots = readIntRows(dir.file("pan_shots.txt"), 5);
  ASSERT_EQ(shots.size(), 3u);
  const std::string folder = dir.file("pan_Shot_Keyframes");
  EXPECT_EQ(folderEntries(folder), imageNames(3));

  const std::vector<cv::Mat> frames = decodedFrames(video);
  for (std::size_t shot = 0; shot < shots.size(); ++shot) {
    for (int d = 1; d <= 3; ++d) {
      const std::string name = folder + "/shot" + std::to_string(shot + 1) + "_" + std::to_string(d) + ".jpg";
      const cv::Mat image = cv::imread(name);
      ASSERT_FALSE(image.empty()) << name;
      EXPECT_EQ(image.size(), cv::Size(kWidth, kHeight)) << name;
      EXPECT_EQ(closestFrame(image, frames), keyframeOf(shots[shot], d) - 1) << name;
    }
  }
}

TEST(ShotKeyframes, ASecondRunReplacesTheImagesInTheExistingFolder) {
  TempDir dir;
  const std::string video = dir.file("again.avi");
  writePanningShots(video, {30, 40});
  ASSERT_EQ(runShotscene({video, "-kf_shot"}).exitCode, 0);
  const std::string image = dir.file("again_Shot_Keyframes/shot2_3.jpg");
  const std::string firstRun = readFile(image);
  ASSERT_FALSE(firstRun.empty());
  { std::ofstream(image, std::ios::trunc) << "stale"; }

  ASSERT_EQ(runShotscene({video, "-kf_shot"}).exitCode, 0);
  EXPECT_EQ(readFile(image), firstRun);
  EXPECT_EQ(folderEntries(dir.file("again_Shot_Keyframes")), imageNames(2));
  EXPECT_EQ(readIntRows(dir.file("again_shots.txt"), 5).size(), 2u);
}

// A copy cut off before its end: the container still reports every frame,
// but the frames past the cut cannot be decoded.
int cutOffVideo(const std::string& path, double keptShare) {
  fs::resize_file(path, static_cast<std::uintmax_t>(fs::file_size(path) * keptShare));
  return static_cast<int>(decodedFrames(path).size());
}

int reportedFrames(const std::string& path) {
  return static_cast<int>(cv::VideoCapture(path, cv::CAP_FFMPEG).get(cv::CAP_PROP_FRAME_COUNT));
}

// A container that claims more frames than it holds: the shots end at the
// last frame that decodes, so every keyframe lies inside the video and has
// its image, and no row is merged for a missing one.
TEST(ShotKeyframes, AVideoCutShortEndsAtItsLastDecodableFrameWithEveryImage) {
  TempDir dir;
  const std::string video = dir.file("cut.avi");
  writePanningShots(video, {30, 30, 40});
  const int decodable = cutOffVideo(video, 0.75);
  ASSERT_EQ(reportedFrames(video), 100);
  ASSERT_LT(decodable, 88);  // the container's last shot would have keyframes past it

  ASSERT_EQ(runShotscene({video}).exitCode, 0);
  const std::vector<std::vector<int>> shots = readIntRows(dir.file("cut_shots.txt"), 5);
  const std::string timeline = readFile(dir.file("cut_shots.srt"));
  ASSERT_GE(shots.size(), 2u);
  EXPECT_EQ(shots.back()[1], decodable);

  ASSERT_EQ(runShotscene({video, "-kf_shot"}).exitCode, 0);
  EXPECT_EQ(readIntRows(dir.file("cut_shots.txt"), 5), shots);
  EXPECT_EQ(readFile(dir.file("cut_shots.srt")), timeline);

  std::vector<std::string> expected;
  for (std::size_t shot = 0; shot < shots.size(); ++shot) {
    for (int d = 1; d <= 3; ++d) {
      ASSERT_LE(keyframeOf(shots[shot], d), decodable);
      expected.push_back("shot" + std::to_string(shot + 1) + "_" + std::to_string(d) + ".jpg");
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folderEntries(dir.file("cut_Shot_Keyframes")), expected);
}

TEST(ShotKeyframes, ALoneShotCutShortKeepsItsKeyframesInsideTheVideo) {
  TempDir dir;
  const std::string video = dir.file("lone.avi");
  writePanningShots(video, {60});
  const int decodable = cutOffVideo(video, 0.6);
  ASSERT_EQ(reportedFrames(video), 60);
  ASSERT_LT(decodable, 43);  // the container's third keyframe, frame 43, lies past it

  ASSERT_EQ(runShotscene({video, "-kf_shot"}).exitCode, 0);
  const int q = (decodable - 1) / 4;
  EXPECT_EQ(readFile(dir.file("lone_shots.txt")),
            "1 " + std::to_string(decodable) + " " + std::to_string(1 + q) + " " + std::to_string(1 + 2 * q) +
                " " + std::to_string(1 + 3 * q) + "\n");
  EXPECT_TRUE(fileExists(dir.file("lone_Shot_Keyframes/shot1_3.jpg")));
}

// The image pass tells how far it is, for the progress line: every image
// counts once it is written or its frame is found unreadable, so the count
// reaches the total, and it never goes back.
TEST(KeyframeImagePass, TellsTheImagesDoneOfTheTotalUpToTheTotal) {
  TempDir dir;
  const std::string video = dir.file("pan.avi");
  writePanningShots(video, {40});
  const PendingImages images = {{5, {dir.file("a.jpg"), dir.file("b.jpg")}},
                                {12, {dir.file("c.jpg")}},
                                {30, {dir.file("d.jpg")}},
                                {100, {dir.file("past_the_end.jpg")}}};
  ResultSet results;
  std::vector<std::string> names;
  for (const auto& entry : images) names.insert(names.end(), entry.second.begin(), entry.second.end());
  ASSERT_TRUE(results.prepare(names, {}));
  std::mutex lock;
  std::vector<std::pair<long, long>> told;
  const ImagesRead read = writeFramesAsImages(videoAsItIsNow(video), images, results, [&](long done, long total) {
    std::lock_guard<std::mutex> guard(lock);
    told.emplace_back(done, total);
  });
  EXPECT_EQ(read.unreadablePositions, std::vector<int>{100});
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(), std::make_pair(0L, 5L));
  EXPECT_EQ(told.back(), std::make_pair(5L, 5L)) << "the unreadable frame's image counts as done";
  for (std::size_t i = 1; i < told.size(); ++i) {
    EXPECT_GT(told[i].first, told[i - 1].first) << "call " << i;
    EXPECT_EQ(told[i].second, 5L);
  }
  ASSERT_TRUE(results.place());
  EXPECT_TRUE(fileExists(dir.file("d.jpg")));
}

}  // namespace
