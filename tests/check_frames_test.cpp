#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shots/check_frames.h"
#include "shots/frame_pipeline.h"
#include "support/test_support.h"

namespace {

bool sameFeatures(const FrameFeatures& a, const FrameFeatures& b) {
  return a.keypoints.size() == b.keypoints.size() && cv::norm(a.hist, b.hist, cv::NORM_INF) == 0 &&
         a.descriptors.size() == b.descriptors.size() &&
         (a.descriptors.empty() || cv::norm(a.descriptors, b.descriptors, cv::NORM_INF) == 0);
}

// The features at a boundary are those of the frame at that decoding
// position, reduced by the factor held as a float, and the window samples
// those of the frame, whether the decode kept them or they are read again in
// a forward pass; positions outside the video have none.
TEST(CheckFrames, AreTheFramesOwnAtEachPositionWhereverTheyComeFrom) {
  TempDir dir;
  const std::string video = dir.file("wide.avi");
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 60; ++f) frames.push_back(texturedFrame(640, 200, 1 + f / 20, f, f / 2));
  writeLosslessVideo(video, frames, 25);
  const double scale = 512.0 / 640.0;
  const float factor = static_cast<float>(scale);
  const std::vector<cv::Mat> decoded = decodedFrames(video);
  ASSERT_EQ(decoded.size(), 60u);
  const std::vector<int> positions = {-1, 0, 7, 30, 58, 59, 60, 75};

  for (bool keptByDecode : {true, false}) {
    SCOPED_TRACE(keptByDecode ? "kept by the decode" : "reduced again");
    PairMeasurements measured = measureVideoPairs(video, true, scale, 2);
    ASSERT_EQ(measured.frameCount, 60);
    if (!keptByDecode) {
      measured.store.features.clear();
      measured.store.samples.clear();
    }
    const std::optional<std::map<int, SharedFeatures>> completed =
        completeCheckFrames(video, measured.store, {positions, positions}, true, factor);
    ASSERT_TRUE(completed.has_value());
    const std::map<int, SharedFeatures>& found = *completed;
    const WindowGeometry geometry = windowGeometry(640, 200);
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

// What the decode let go is read again, and the run counts each such frame
// once, whether its features, its samples or both were missing; positions
// outside the video are not read.
TEST(CheckFrames, CountsEachFrameReadAgainOnce) {
  TempDir dir;
  const std::string video = dir.file("counted.avi");
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 30; ++f) frames.push_back(texturedFrame(320, 240, 1 + f / 10, f));
  writeLosslessVideo(video, frames, 25);
  PairMeasurements measured = measureVideoPairs(video, false, 1.0, 2);
  ASSERT_EQ(measured.frameCount, 30);
  const TransitionReads reads{{3, 4, 20, 40}, {3, 20, 25, -1}};
  RunProgress progress;
  ASSERT_TRUE(completeCheckFrames(video, measured.store, reads, false, 1.0f, &progress).has_value());
  EXPECT_EQ(readRunProgress(progress).framesReadAgain, 0) << "the decode kept every frame of so short a video";
  measured.store.features.erase(20);
  measured.store.features.erase(25);
  measured.store.samples.erase(4);
  measured.store.samples.erase(20);
  ASSERT_TRUE(completeCheckFrames(video, measured.store, reads, false, 1.0f, &progress).has_value());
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
  PairMeasurements measured = measureVideoPairs(video, false, 1.0, 2);
  ASSERT_EQ(measured.frameCount, 30);
  const std::vector<int> positions = {3, 20};
  EXPECT_TRUE(completeCheckFrames(video, measured.store, {positions, positions}, false, 1.0f).has_value());
  std::filesystem::remove(video);
  // Everything still kept: nothing to read, nothing missing.
  EXPECT_TRUE(completeCheckFrames(video, measured.store, {positions, positions}, false, 1.0f).has_value());
  measured.store.features.clear();
  EXPECT_FALSE(completeCheckFrames(video, measured.store, {positions, positions}, false, 1.0f).has_value());
}

}  // namespace
