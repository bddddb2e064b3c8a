// The one keyframe pass: the images, colour counts and drafts it gives are
// those of the frames at their positions in the one forward decode, on every
// container (program and raw streams, where a positioned read lands
// elsewhere), and a drafted image takes its name, or several, only later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/keyframe_pass.h"
#include "output/result_set.h"
#include "support/test_support.h"
#include "video/video_probe.h"

using namespace shotscene_internal;

namespace {

struct ContainerCase {
  std::string what;
  std::string file;
  std::string encoding;  // ffmpeg's arguments after the input
};

void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.what; }

struct CaseName {
  std::string operator()(const ::testing::TestParamInfo<ContainerCase>& info) const {
    return caseNameFromText(info.param.what);
  }
};

std::string jpegOf(const cv::Mat& frame) {
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(cv::imencode(".jpg", frame, bytes));
  return std::string(bytes.begin(), bytes.end());
}

class KeyframePassFrames : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(KeyframePassFrames, AreTheFramesOfTheForwardDecodeAtTheirPositions) {
  const ContainerCase& c = GetParam();
  TempDir dir;
  const std::string video = dir.file(c.file);
  ASSERT_EQ(runCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=192x144:rate=25 -frames:v 40 " +
                       c.encoding + " " + shellQuote(video)),
            0);
  const std::vector<cv::Mat> frames = decodedFrames(video);
  ASSERT_EQ(frames.size(), 40u);

  const std::string shots = dir.file("shots");
  const std::string scenes = dir.file("scenes");
  KeyframePassRequest asked;
  asked.images = {{3, {shots + "/a.jpg"}}, {17, {shots + "/b.jpg", shots + "/c.jpg"}}, {33, {shots + "/d.jpg"}}};
  asked.colourPositions = {4, 18, 34, 39, 45};
  asked.draftPositions = asked.colourPositions;
  asked.draftFolder = scenes;
  ResultSet results;
  ASSERT_TRUE(results.prepare({}, {{shots, "shot"}, {scenes, "scene"}}));
  VideoProbe probe = probeVideo(video);
  ASSERT_EQ(probe.problem, "");
  const KeyframePass pass = runKeyframePass(probe.video, asked, results);
  ASSERT_EQ(pass.read.standing, VideoStanding::same);
  EXPECT_EQ(pass.read.unreadablePositions, std::vector<int>{45}) << "past the end";

  for (int position : {4, 18, 34, 39}) {
    ASSERT_EQ(pass.colours.count(position), 1u) << position;
    EXPECT_EQ(pass.colours.at(position).bins, frameSignatureCounts(frames[position]).bins) << position;
  }
  EXPECT_EQ(pass.colours.count(45), 0u);
  EXPECT_EQ(pass.images->give(45, scenes + "/gone.jpg"), KeyframeImages::Naming::unreadable) << "no draft of it";

  // Scene images named after the pass, one frame under two names.
  PendingImages sceneImages = {{18, {scenes + "/s1.jpg"}}, {39, {scenes + "/s2.jpg", scenes + "/s3.jpg"}},
                               {45, {scenes + "/gone.jpg"}}};
  ASSERT_TRUE(nameDraftedImages(pass, sceneImages));
  EXPECT_TRUE(sceneImages.empty()) << "every readable scene image had its draft";
  ASSERT_TRUE(results.place());

  EXPECT_EQ(readFile(shots + "/a.jpg"), jpegOf(frames[3]));
  EXPECT_EQ(readFile(shots + "/b.jpg"), jpegOf(frames[17]));
  EXPECT_EQ(readFile(shots + "/c.jpg"), jpegOf(frames[17]));
  EXPECT_EQ(readFile(shots + "/d.jpg"), jpegOf(frames[33]));
  EXPECT_EQ(readFile(scenes + "/s1.jpg"), jpegOf(frames[18]));
  EXPECT_EQ(readFile(scenes + "/s2.jpg"), jpegOf(frames[39]));
  EXPECT_EQ(readFile(scenes + "/s3.jpg"), jpegOf(frames[39]));
  EXPECT_EQ(folderEntries(scenes), (std::vector<std::string>{"s1.jpg", "s2.jpg", "s3.jpg"}))
      << "a draft never named leaves nothing behind";
}

INSTANTIATE_TEST_SUITE_P(
    Containers, KeyframePassFrames,
    ::testing::Values(ContainerCase{"H.264 with B-frames in MP4", "b_frames.mp4",
                                    "-c:v libx264 -pix_fmt yuv420p -bf 3 -g 12"},
                      ContainerCase{"MPEG-2 in a program stream", "mpeg2.mpg", "-c:v mpeg2video -bf 2 -q:v 4 -f mpeg"},
                      ContainerCase{"raw H.264 elementary stream", "raw.h264",
                                    "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 10 -f h264"},
                      ContainerCase{"MPEG-1 elementary stream", "mpeg1.m1v", "-c:v mpeg1video -q:v 4 -f mpeg1video"}),
    CaseName());

// A position a draft was asked for but whose frame was never drafted is left
// for a pass of its own, never silently dropped.
TEST(KeyframePassDrafts, AnImageWithoutADraftIsLeftToBeRead) {
  TempDir dir;
  const std::string video = dir.file("pan.mkv");
  writeLosslessVideo(video, shotFrames(64, 48, {20}, {7}), 25);
  const std::string scenes = dir.file("scenes");
  KeyframePassRequest asked;
  asked.colourPositions = {5};
  asked.draftPositions = {5};
  asked.draftFolder = scenes;
  ResultSet results;
  ASSERT_TRUE(results.prepare({}, {{scenes, "scene"}}));
  VideoProbe probe = probeVideo(video);
  const KeyframePass pass = runKeyframePass(probe.video, asked, results);
  PendingImages sceneImages = {{5, {scenes + "/s1.jpg"}}, {9, {scenes + "/s2.jpg"}}};
  ASSERT_TRUE(nameDraftedImages(pass, sceneImages));
  EXPECT_EQ(sceneImages, (PendingImages{{9, {scenes + "/s2.jpg"}}}));
}

}  // namespace
