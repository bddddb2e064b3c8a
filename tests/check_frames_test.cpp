#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shots/check_frames.h"
#include "shots/frame_pipeline.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

bool sameFeatures(const FrameFeatures& a, const FrameFeatures& b) {
  return a.keypoints.size() == b.keypoints.size() && cv::norm(a.hist, b.hist, cv::NORM_INF) == 0 &&
         a.descriptors.size() == b.descriptors.size() &&
         (a.descriptors.empty() || cv::norm(a.descriptors, b.descriptors, cv::NORM_INF) == 0);
}

// The features at a boundary are those of the frame at that decoding
// position, reduced by the factor held as a float, and the window samples
// those of the frame, whether the decode kept them or they are read again in
// a forward pass; positions outside the video have none. Where the float
// factor rounds the reduced height otherwise than the pair measure's double
// one (3072 wide, a height of 12k + 3: 15 rows give 2.5), the kept features
// do not serve and the frames are reduced again.
struct CheckSize {
  const char* what;
  int width;
  int height;
};

class CheckFramesOfSize : public ::testing::TestWithParam<CheckSize> {};

TEST_P(CheckFramesOfSize, AreTheFramesOwnAtEachPositionWhereverTheyComeFrom) {
  const CheckSize& size = GetParam();
  TempDir dir;
  const std::string video = dir.file("wide.avi");
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 60; ++f) frames.push_back(texturedFrame(size.width, size.height, 1 + f / 20, f, f / 2));
  writeLosslessVideoAnySize(video, frames, 25);
  const double scale = 512.0 / size.width;
  const float factor = static_cast<float>(scale);
  const std::vector<cv::Mat> decoded = decodedFrames(video);
  ASSERT_EQ(decoded.size(), 60u);
  const std::vector<int> positions = {-1, 0, 7, 30, 58, 59, 60, 75};

  for (bool keptByDecode : {true, false}) {
    SCOPED_TRACE(keptByDecode ? "kept by the decode" : "reduced again");
    PairMeasurements measured = measureVideoPairs(video, {true, scale}, 2);
    ASSERT_EQ(measured.frameCount, 60);
    if (!keptByDecode) {
      measured.store.features.clear();
      measured.store.samples.clear();
    }
    const std::optional<std::map<int, SharedFeatures>> completed =
        completeCheckFrames(videoAsItIsNow(video), measured.store, {positions, positions}, {true, scale});
    ASSERT_TRUE(completed.has_value());
    const std::map<int, SharedFeatures>& found = *completed;
    const WindowGeometry geometry = windowGeometry(size.width, size.height);
    cv::Ptr<cv::ORB> detector = createFrameDetector();
    for (int position : positions) {
      const bool inside = position >= 0 && position < 60;
      ASSERT_EQ(found.count(position), inside ? 1u : 0u) << "position " << position;
      if (!inside) continue;
      const FrameFeatures expected =
          computeFrameFeatures(decoded[position], true, factor, factor, *detector);
      EXPECT_TRUE(sameFeatures(*found.at(position), expected)) << "position " << position;
      const WindowSamples samples = sampleWindowFrame(geometry, windowGrey(geometry, decoded[position]));
      EXPECT_EQ(measured.store.samples.at(position).grid, samples.grid) << "position " << position;
      EXPECT_EQ(measured.store.samples.at(position).diagonal, samples.diagonal) << "position " << position;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CheckFramesOfSize,
    ::testing::Values(CheckSize{"the pair measure's reduction serves the check", 640, 200},
                      CheckSize{"a height the float factor rounds up is reduced again", 3072, 15}),
    CaseName());

// Which sizes reduce alike under both factors, found by comparing the two
// reductions of every width from 601 to 3840 at the heights of the common
// aspect ratios, upright and turned, and at every height whose reduced
// height rounds otherwise: only 3072 wide at heights 12k + 3 (the reduced
// height lands on a half) and frames taller than 4096 rows at widths from
// 3119 (the row coefficients are rounded to a float step there) differ.
struct ReductionCase {
  const char* what;
  int width;
  int height;
  bool alike;
};

class FloatFactor : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(FloatFactor, ReducesAlikeExceptWhereARowOrCoefficientRoundsOtherwise) {
  const ReductionCase& c = GetParam();
  EXPECT_EQ(floatFactorReducesAlike(c.width, c.height, 512.0 / c.width), c.alike);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FloatFactor,
    ::testing::Values(ReductionCase{"640 by 360", 640, 360, true}, ReductionCase{"1920 by 1080", 1920, 1080, true},
                      ReductionCase{"a factor a float holds exactly 1024 by 576", 1024, 576, true},
                      ReductionCase{"3072 by 1728", 3072, 1728, true},
                      ReductionCase{"upright 4K 2160 by 3840", 2160, 3840, true},
                      ReductionCase{"3072 by 15 rounds 2.5 rows up", 3072, 15, false},
                      ReductionCase{"3072 by 1731 rounds 288.5 rows up", 3072, 1731, false},
                      ReductionCase{"3072 by 1725 lands on a half both round to 288", 3072, 1725, true},
                      ReductionCase{"3840 by 5120 rows past 4096", 3840, 5120, false}),
    CaseName());

// What the decode let go is read again, and the run counts each such frame
// once, whether its features, its samples or both were missing; positions
// outside the video are not read.
TEST(CheckFrames, CountsEachFrameReadAgainOnce) {
  TempDir dir;
  const std::string video = dir.file("counted.avi");
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 30; ++f) frames.push_back(texturedFrame(320, 240, 1 + f / 10, f));
  writeLosslessVideo(video, frames, 25);
  PairMeasurements measured = measureVideoPairs(video, {false, 1.0}, 2);
  ASSERT_EQ(measured.frameCount, 30);
  const TransitionReads reads{{3, 4, 20, 40}, {3, 20, 25, -1}};
  RunProgress progress;
  ASSERT_TRUE(completeCheckFrames(videoAsItIsNow(video), measured.store, reads, {false, 1.0}, &progress).has_value());
  EXPECT_EQ(readRunProgress(progress).framesReadAgain, 0) << "the decode kept every frame of so short a video";
  measured.store.features.erase(20);
  measured.store.features.erase(25);
  measured.store.samples.erase(4);
  measured.store.samples.erase(20);
  ASSERT_TRUE(completeCheckFrames(videoAsItIsNow(video), measured.store, reads, {false, 1.0}, &progress).has_value());
  EXPECT_EQ(readRunProgress(progress).framesReadAgain, 3) << "frames 4, 20 and 25";
}

// Frames the decode let go cannot be had once the video is gone: the check
// is told so instead of comparing nothing.
TEST(CheckFrames, AVideoGoneSinceTheDecodeGivesNothing) {
  TempDir dir;
  const std::string video = dir.file("gone.avi");
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 30; ++f) frames.push_back(texturedFrame(320, 240, 1 + f / 10, f));
  writeLosslessVideo(video, frames, 25);
  PairMeasurements measured = measureVideoPairs(video, {false, 1.0}, 2);
  ASSERT_EQ(measured.frameCount, 30);
  const std::vector<int> positions = {3, 20};
  const AnalysedVideo analysed = videoAsItIsNow(video);
  EXPECT_TRUE(completeCheckFrames(analysed, measured.store, {positions, positions}, {false, 1.0}).has_value());
  std::filesystem::remove(video);
  // Everything still kept: nothing to read, nothing missing.
  EXPECT_TRUE(completeCheckFrames(analysed, measured.store, {positions, positions}, {false, 1.0}).has_value());
  measured.store.features.clear();
  VideoStanding standing = VideoStanding::same;
  EXPECT_FALSE(
      completeCheckFrames(analysed, measured.store, {positions, positions}, {false, 1.0}, nullptr, nullptr, &standing)
          .has_value());
  EXPECT_EQ(standing, VideoStanding::changed);
}

// A video rewritten since the decode is another video: the check is told so.
TEST(CheckFrames, AVideoOtherThanTheOneDecodedGivesNothing) {
  TempDir dir;
  const std::string video = dir.file("other.avi");
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 30; ++f) frames.push_back(texturedFrame(320, 240, 1 + f / 10, f));
  writeLosslessVideo(video, frames, 25);
  PairMeasurements measured = measureVideoPairs(video, {false, 1.0}, 2);
  measured.store.features.clear();
  const std::vector<int> positions = {3, 20};
  AnalysedVideo analysed = videoAsItIsNow(video);
  analysed.readableFrames = measured.store.colours.readableFrames;
  EXPECT_TRUE(completeCheckFrames(analysed, measured.store, {positions, positions}, {false, 1.0}).has_value());

  frames.resize(20);
  writeLosslessVideo(video, frames, 25);
  VideoStanding standing = VideoStanding::same;
  EXPECT_FALSE(completeCheckFrames(analysed, measured.store, {positions, positions}, {false, 1.0}, nullptr, nullptr, &standing)
                   .has_value());
  EXPECT_EQ(standing, VideoStanding::changed);
}

}  // namespace
