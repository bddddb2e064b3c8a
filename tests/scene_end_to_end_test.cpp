// ctest label whole-run: SceneSegmentationRun.PutsTheSceneBorderWhereTheSettingChanges
// ctest label slow: SceneSegmentationRun.WritesFiveImagesPerSceneAndThreeForASceneOfOneShot
// ctest timeout 120
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "output/scene_table.h"
#include "output/shot_table.h"
#include "scenes/keyframe_signatures.h"
#include "scenes/scene_grouping.h"
#include "support/avi_chunks.h"
#include "support/made_once.h"
#include "support/result_files.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kTile = 16;
constexpr int kMargin = 16;

// A setting: four colours, one hue and one value each. Every shot of the
// setting pairs the hues with the four saturations in its own order and lays
// the tiles out anew, so the hue, saturation and value shares stay the same
// (the scene side sees alike shots) while the hue-saturation pairs and the
// picture change at every cut (the shot side sees a cut).
struct Setting {
  int hues[4];
  int values[4];
};

const int kSaturations[4] = {200, 215, 230, 245};
const Setting kWarm{{5, 15, 25, 35}, {240, 220, 200, 180}};
const Setting kCool{{95, 105, 115, 125}, {180, 200, 220, 240}};
const Setting kPurple{{140, 150, 160, 170}, {240, 200, 160, 120}};

cv::Scalar bgrOf(int hue, int saturation, int value) {
  cv::Mat hsv(1, 1, CV_8UC3, cv::Scalar(hue, saturation, value));
  cv::Mat bgr;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
  const cv::Vec3b pixel = bgr.at<cv::Vec3b>(0, 0);
  return cv::Scalar(pixel[0], pixel[1], pixel[2]);
}

// The shot's picture on a canvas a little larger than the frame, so that
// the view can drift like a camera.
cv::Mat shotCanvas(const Setting& setting, int shot) {
  cv::Mat canvas(kHeight + 2 * kMargin, kWidth + 2 * kMargin, CV_8UC3);
  cv::Scalar colours[4];
  for (int c = 0; c < 4; ++c) {
    colours[c] = bgrOf(setting.hues[c], kSaturations[(c + shot) % 4], setting.values[c]);
  }
  // Equal shares of the four colours in the view and in the margin.
  const int columns = canvas.cols / kTile;
  const int rows = canvas.rows / kTile;
  const int viewTiles = (kWidth / kTile) * (kHeight / kTile);
  std::vector<int> view(viewTiles);
  std::vector<int> margin(columns * rows - viewTiles);
  for (std::size_t t = 0; t < view.size(); ++t) view[t] = static_cast<int>(t % 4);
  for (std::size_t t = 0; t < margin.size(); ++t) margin[t] = static_cast<int>(t % 4);
  std::mt19937 random(static_cast<unsigned>(shot) * 7919u + 3u);
  std::shuffle(view.begin(), view.end(), random);
  std::shuffle(margin.begin(), margin.end(), random);
  std::size_t v = 0;
  std::size_t m = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const bool inView = c * kTile >= kMargin && c * kTile < kMargin + kWidth &&
                          r * kTile >= kMargin && r * kTile < kMargin + kHeight;
      cv::rectangle(canvas, cv::Rect(c * kTile, r * kTile, kTile, kTile),
                    colours[inView ? view[v++] : margin[m++]], cv::FILLED);
    }
  }
  // Fine grain gives the feature matcher something to hold on to.
  cv::Mat grain(canvas.size(), CV_16SC3);
  cv::RNG(static_cast<std::uint64_t>(shot) + 1).fill(grain, cv::RNG::NORMAL, 0, 5);
  cv::Mat wide;
  canvas.convertTo(wide, CV_16SC3);
  wide += grain;
  wide.convertTo(canvas, CV_8UC3);
  return canvas;
}

struct PlannedShot {
  const Setting* setting;
  int length;
};

// Shot lengths keep every cut at least a second from the next and off the
// joins of two, three or four equal analysis chunks of the 300 frames.
void writeSettingsVideo(const std::string& path, const std::vector<PlannedShot>& shots) {
  std::vector<cv::Mat> frames;
  for (std::size_t s = 0; s < shots.size(); ++s) {
    const cv::Mat canvas = shotCanvas(*shots[s].setting, static_cast<int>(s));
    for (int f = 0; f < shots[s].length; ++f) {
      // A pixel a frame sideways, back after sixteen: no two frames of the video are alike.
      frames.push_back(canvas(cv::Rect(kMargin - 8 + f % 16, kMargin + f / 6, kWidth, kHeight)).clone());
    }
  }
  writeLosslessVideo(path, frames, 25);
}

// writeSettingsVideo's video made once per build tree, copied to `path`:
// the run writes its results beside it.
void copySettingsVideo(const std::string& path, const std::vector<PlannedShot>& shots) {
  std::string key = "settings video";
  for (const PlannedShot& shot : shots) {
    key += " |";
    for (int c = 0; c < 4; ++c) {
      key += " " + std::to_string(shot.setting->hues[c]) + "/" + std::to_string(shot.setting->values[c]);
    }
    key += " x" + std::to_string(shot.length);
  }
  const std::string made =
      madeOnce(key, [&](const std::string& folder) { writeSettingsVideo(folder + "/video.avi", shots); });
  fs::copy_file(made + "/video.avi", path);
}

std::vector<int> firstFrames(const std::vector<std::vector<int>>& rows) {
  std::vector<int> frames;
  for (const auto& row : rows) frames.push_back(row[0]);
  return frames;
}

std::set<int> keyframesOfShots(const std::vector<std::vector<int>>& shots, int first, int last) {
  std::set<int> keyframes;
  for (int s = first; s <= last; ++s) keyframes.insert({shots[s][2], shots[s][3], shots[s][4]});
  return keyframes;
}

const std::string kConsole =
    "Shot segmentation analysis...\nScene segmentation analysis...\nCompleted!\n";

TEST(SceneSegmentationRun, PutsTheSceneBorderWhereTheSettingChanges) {
  TempDir dir;
  const std::string video = dir.file("two settings.avi");
  copySettingsVideo(video, {{&kWarm, 38}, {&kWarm, 33}, {&kWarm, 41}, {&kWarm, 36},
                             {&kCool, 39}, {&kCool, 34}, {&kCool, 37}, {&kCool, 42}});
  const RunResult run = runShotscene({video});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kConsole);

  const auto shots = readIntRows(dir.file("two settings_shots.txt"), 5);
  ASSERT_EQ(firstFrames(shots), (std::vector<int>{1, 39, 72, 113, 149, 188, 222, 259}));
  const auto scenes = readIntRows(dir.file("two settings_scenes.txt"), 7);
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[0][0], 1);
  EXPECT_EQ(scenes[0][1], 148);  // the last warm shot
  EXPECT_EQ(scenes[1][0], 149);  // the first cool shot
  EXPECT_EQ(scenes[1][1], 300);
  // Keyframes of each scene's own shots; the last two rows give none.
  const std::set<int> warm = keyframesOfShots(shots, 0, 3);
  const std::set<int> cool = keyframesOfShots(shots, 4, 5);
  for (int k = 2; k < 7; ++k) {
    EXPECT_EQ(warm.count(scenes[0][k]), 1u) << scenes[0][k];
    EXPECT_EQ(cool.count(scenes[1][k]), 1u) << scenes[1][k];
  }
  EXPECT_EQ(readFile(dir.file("two settings_scenes.srt")),
            "1\n00:00:00.040 --> 00:00:05.920\nScene1 \n\n"
            "2\n00:00:05.960 --> 00:00:12.000\nScene1 Scene2 \n\n");
  EXPECT_FALSE(fileExists(dir.file("two settings_Scene_Keyframes")));
}

TEST(SceneSegmentationRun, WritesFiveImagesPerSceneAndThreeForASceneOfOneShot) {
  TempDir dir;
  const std::string video = dir.file("three.avi");
  copySettingsVideo(video, {{&kWarm, 38}, {&kWarm, 33}, {&kWarm, 41}, {&kPurple, 36},
                             {&kCool, 39}, {&kCool, 34}, {&kCool, 37}, {&kCool, 42}});
  const RunResult run = runShotscene({video, "-kf_scene"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kConsole);

  const auto shots = readIntRows(dir.file("three_shots.txt"), 5);
  ASSERT_EQ(shots.size(), 8u);
  const auto scenes = readIntRows(dir.file("three_scenes.txt"), 7);
  ASSERT_EQ(scenes.size(), 3u);
  EXPECT_EQ(scenes[1], (std::vector<int>{113, 148, shots[3][2], shots[3][3], shots[3][4], 0, 0}));

  const std::string folder = dir.file("three_Scene_Keyframes");
  EXPECT_EQ(folderEntries(folder),
            (std::vector<std::string>{"scene1_1.jpg", "scene1_2.jpg", "scene1_3.jpg",
                                      "scene1_4.jpg", "scene1_5.jpg", "scene2_1.jpg",
                                      "scene2_2.jpg", "scene2_3.jpg", "scene3_1.jpg",
                                      "scene3_2.jpg", "scene3_3.jpg", "scene3_4.jpg",
                                      "scene3_5.jpg"}));
  // Each image is its keyframe's frame, counted from 0: every other frame of
  // the video, its neighbours included, resembles it less.
  const std::vector<cv::Mat> frames = decodedFrames(video);
  for (int scene = 1; scene <= 3; ++scene) {
    const int images = scene == 2 ? 3 : 5;
    for (int i = 1; i <= images; ++i) {
      const std::string name =
          folder + "/scene" + std::to_string(scene) + "_" + std::to_string(i) + ".jpg";
      const cv::Mat image = cv::imread(name);
      const int keyframe = scenes[scene - 1][1 + i];
      const double own = cv::PSNR(image, frames[keyframe]);
      for (std::size_t f = 0; f < frames.size(); ++f) {
        if (static_cast<int>(f) == keyframe) continue;
        EXPECT_LT(cv::PSNR(image, frames[f]), own) << name << ", frame " << f;
      }
    }
  }
}

// A keyframe frame that cannot be read merges the shot table's last two rows;
// the scene side groups exactly the rows the table holds, as if it read them.
TEST(SceneSegmentationRun, GroupsTheRowsTheShotTableHoldsAfterItMergedTwo) {
  TempDir dir;
  const std::string video = dir.file("merged.avi");
  writeMjpegVideo(video, shotFrames(kWidth, kHeight, {38, 33, 41, 36, 39, 34, 37}, {1, 2, 3, 4, 5, 6, 7}), 25);
  std::string bytes = readFile(video);
  // The frame of the second shot's first keyframe image (frame 47, counted from 1).
  blankVideoFrames(bytes, {46});
  std::ofstream(video, std::ios::binary | std::ios::trunc) << bytes;

  const RunResult run = runShotscene({video, "-kf_shot"});
  ASSERT_EQ(run.exitCode, 0);
  const std::vector<ShotRow> rows = readShotRows(dir.file("merged_shots.txt"));
  const std::string timeline = readFile(dir.file("merged_shots.srt"));
  std::size_t blocks = 0;
  for (std::size_t at = timeline.find(" --> "); at != std::string::npos; at = timeline.find(" --> ", at + 1)) ++blocks;
  ASSERT_EQ(rows.size() + 1, blocks) << "the table merged its last two rows";

  const std::vector<GroupedScene> scenes = runSceneSegmentation(rows, computeKeyframeSignatures(videoAsItIsNow(video), rows));
  EXPECT_EQ(readFile(dir.file("merged_scenes.txt")), sceneTableText(sceneRecords(scenes)));
}

}  // namespace
