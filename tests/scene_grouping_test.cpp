/*
 * Runs the scene side end to end on a generated clip: a hand-written shot table is read, grouped
 * into scenes, and staged as a scene table, a subtitle timeline and, on request, images. The table
 * tests then compare the placed files with literal text. runWithShotTable carries out these steps
 * in order, from reading the rows to placing the results. The last two tests skip the grouping and
 * export single keyframes directly, to pin down which frame a keyframe number stands for and what
 * an unreadable one leaves behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "output/result_set.h"
#include "output/scene_keyframes.h"
#include "output/scene_table.h"
#include "output/shot_table.h"
#include "scenes/keyframe_signatures.h"
#include "scenes/scene_grouping.h"
#include "support/result_files.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 250;

// Every frame its own flat hue, so that an image tells which frame it shows.
cv::Mat hueFrame(int frameIndex) {
  // OpenCV's 8-bit hue runs from 0 to 179, hence the modulus. Steps of 7 keep neighbours apart:
  // frame 62 gets hue 74 and frame 63 hue 81. A hue comes back only after 180 frames.
  cv::Mat hsv(60, 80, CV_8UC3, cv::Scalar((frameIndex * 7) % 180, 220, 200));
  cv::Mat bgr;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
  return bgr;
}

// A 250-frame video at 25 fps and a hand-written shot table beside it.
class SceneGrouping : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<cv::Mat> frames;
    for (int f = 0; f < kFrames; ++f) frames.push_back(hueFrame(f));
    writeLosslessVideo(video(), frames, 25);
  }
  std::string video() const { return dir.file("clip.avi"); }
  // The scene side on the rows of a hand-written shot table, its results
  // written as a run writes them.
  void runWithShotTable(const std::string& shotTable, bool sceneKeyframes) const {
    // The temporary stream closes the file at the end of this statement, before readShotRows opens
    // it.
    std::ofstream(dir.file("clip_shots.txt"), std::ios::binary) << shotTable;
    const std::vector<ShotRow> rows = readShotRows(dir.file("clip_shots.txt"));
    const std::vector<GroupedScene> scenes = runSceneSegmentation(rows, computeKeyframeSignatures(videoAsItIsNow(video()), rows));
    ResultSet results;
    std::vector<ImageFolderRequest> folders;
    // The request depends on the flag alone and not on the number of scenes, so a run without a
    // scene still gets its folder.
    if (sceneKeyframes) folders.push_back({folder(), "scene"});
    ASSERT_TRUE(results.prepare({dir.file("clip_scenes.txt")}, folders));
    ASSERT_TRUE(results.stage(dir.file("clip_scenes.txt"), sceneTableText(sceneRecords(scenes))));
    // The 25 must match the frame rate SetUp gives the clip, as the expected times rest on it:
    // frame 1 is at 00:00:00.040 and frame 240 at 00:00:09.600.
    ASSERT_TRUE(results.stage(dir.file("clip_scenes.srt"),
                            subtitleTimelineText("Scene", sceneTimelineSpans(sceneRecords(scenes)), 25)));
    PendingImages images;
    if (sceneKeyframes) nameSceneKeyframeImages(folder(), sceneImages(scenes), images);
    writeFramesAsImages(videoAsItIsNow(video()), images, results);
    ASSERT_TRUE(results.place());
  }
  std::string sceneTable() const { return readFile(dir.file("clip_scenes.txt")); }
  std::string timeline() const { return readFile(dir.file("clip_scenes.srt")); }
  std::string folder() const { return dir.file("clip_Scene_Keyframes"); }

  TempDir dir;
};

struct TableCase {
  const char* what;
  const char* shotTable;
  const char* expectedSceneTable;
  const char* expectedTimeline;
};

// GoogleTest finds this overload by the argument's type and prints the case's words instead of its
// raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.what; }

class SceneTables : public SceneGrouping, public ::testing::WithParamInterface<TableCase> {};

TEST_P(SceneTables, HoldOneRecordPerSceneAndTheTimelineMatches) {
  runWithShotTable(GetParam().shotTable, false);
  EXPECT_EQ(sceneTable(), GetParam().expectedSceneTable);
  EXPECT_EQ(timeline(), GetParam().expectedTimeline);
  EXPECT_FALSE(fileExists(folder()));
}

INSTANTIATE_TEST_SUITE_P(
    ShotTables, SceneTables,
    ::testing::Values(
        TableCase{"a single row is the one scene", "1 250 63 125 187\n", "1 250 63 125 187 0 0",
                  "1\n00:00:00.040 --> 00:00:10.000\nScene1 \n\n"},
        // The video has 250 frames; the last scene still ends where the shot table ends.
        TableCase{"two rows give one scene to the table's end with the first shot's keyframes",
                  "1 100 25 50 75\n101 240 135 170 205\n", "1 240 25 50 75 0 0",
                  "1\n00:00:00.040 --> 00:00:09.600\nScene1 \n\n"},
        TableCase{"three rows give the whole video with the first shot's keyframes",
                  "1 100 25 50 75\n101 200 125 150 175\n201 250 213 225 237\n",
                  "1 250 25 50 75 0 0", "1\n00:00:00.040 --> 00:00:10.000\nScene1 \n\n"},
        TableCase{"no complete row gives no scene", "1 250 63\n", "", ""},
        TableCase{"no shot table gives no scene", "", "", ""}),
    CaseName());

TEST_F(SceneGrouping, WritesTheThreeImagesOfASingleRow) {
  // One row supplies three keyframes; the two zeros that fill up the record must not become
  // images.
  runWithShotTable("1 250 63 125 187\n", true);
  EXPECT_EQ(folderEntries(folder()),
            (std::vector<std::string>{"scene1_1.jpg", "scene1_2.jpg", "scene1_3.jpg"}));
}

TEST_F(SceneGrouping, MakesTheImageFolderEvenWithoutAScene) {
  runWithShotTable("1 250\n", true);
  ASSERT_TRUE(fs::is_directory(folder()));
  EXPECT_TRUE(folderEntries(folder()).empty());
  EXPECT_EQ(sceneTable(), "");
}

// Three rows also give a single scene, so both runs write the same file names. The table must then
// hold 63 125 187 in place of 25 50 75.
TEST_F(SceneGrouping, ASecondRunReplacesTheResultsOfTheFirst) {
  runWithShotTable("1 100 25 50 75\n101 200 125 150 175\n201 250 213 225 237\n", true);
  runWithShotTable("1 250 63 125 187\n", true);
  EXPECT_EQ(sceneTable(), "1 250 63 125 187 0 0");
  EXPECT_EQ(readFile(folder() + "/scene1_1.jpg").empty(), false);
}

// Mean colour distance between an image and a decoded frame.
double colourDistance(const cv::Mat& image, const cv::Mat& frame) {
  // The mean over a flat frame evens out the small pixel errors of JPEG, so what remains is the
  // change of colour.
  const cv::Scalar a = cv::mean(image);
  const cv::Scalar b = cv::mean(frame);
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

TEST_F(SceneGrouping, ASceneImageShowsTheFrameAtTheKeyframeNumberItself) {
  const std::vector<cv::Mat> decoded = decodedFrames(video());
  ASSERT_EQ(static_cast<int>(decoded.size()), kFrames);

  fs::create_directory(folder());
  // The numbers are the keyframe, the scene and the image's place in that scene, which the name
  // scene4_2.jpg repeats.
  exportSceneKeyframes(video(), folder(), {{63, 4, 2}});
  const cv::Mat image = cv::imread(folder() + "/scene4_2.jpg");
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(image.size(), decoded[63].size());
  // Frame 63 counts from 0 here; an export that counted from 1 would show decoded[62]. The limit
  // of 6 leaves room for JPEG loss, and the hue step to the neighbour must give more than 12.
  EXPECT_LT(colourDistance(image, decoded[63]), 6.0);
  EXPECT_GT(colourDistance(image, decoded[62]), 12.0);
}

TEST_F(SceneGrouping, AnUnreadableKeyframeLeavesOnlyItsImageOut) {
  fs::create_directory(folder());
  // The clip holds frames 0 to 249, so 270 cannot be read. It comes first to show that the request
  // after it is still served.
  exportSceneKeyframes(video(), folder(), {{kFrames + 20, 1, 1}, {30, 1, 2}});
  EXPECT_EQ(folderEntries(folder()), (std::vector<std::string>{"scene1_2.jpg"}));
}

}  // namespace
