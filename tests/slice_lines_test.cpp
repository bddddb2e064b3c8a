#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "shots/slice_lines.h"
#include "support/test_support.h"
#include "support/transition_frames.h"

namespace {

struct SegmentCase {
  const char* what;
  cv::Vec4i segment;
  bool slanted;
};

class SlopeBand : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SlopeBand, KeepsOnlyFrontsThatTravel) {
  EXPECT_EQ(isSlantedSegment(GetParam().segment), GetParam().slanted);
}

INSTANTIATE_TEST_SUITE_P(
    Slopes, SlopeBand,
    ::testing::Values(SegmentCase{"slope exactly 0.05 is too flat", {0, 0, 100, 5}, false},
                      SegmentCase{"slope 0.06 passes", {0, 0, 100, 6}, true},
                      SegmentCase{"slope 0.49 passes", {0, 0, 100, 49}, true},
                      SegmentCase{"slope exactly 0.5 is too steep", {0, 0, 100, 50}, false},
                      SegmentCase{"vertical is skipped", {40, 0, 40, 90}, false},
                      SegmentCase{"horizontal is a change everywhere at once", {0, 30, 200, 30}, false},
                      SegmentCase{"either direction counts", {100, 6, 0, 0}, true},
                      SegmentCase{"a rising segment counts", {0, 40, 100, 20}, true}),
    CaseName());

TEST(SliceRowDifferences, AreAbsoluteAndAveragedOverTheSliceCells) {
  const cv::Mat slice = (cv::Mat_<unsigned char>(3, 2) << 10, 200, 40, 100, 40, 101);
  const SliceDifferences result = sliceRowDifferences(slice);
  const cv::Mat expected = (cv::Mat_<unsigned char>(2, 2) << 30, 100, 0, 1);
  ASSERT_EQ(result.differences.size(), expected.size());
  EXPECT_EQ(cv::countNonZero(result.differences != expected), 0);
  // 131 over the six slice cells, not over the four difference cells.
  EXPECT_FLOAT_EQ(result.mean, 131.0f / 6.0f);
  EXPECT_EQ(slice.at<unsigned char>(0, 0), 10);
}

enum class Window { kDiagonalWipe, kStill, kHardCut, kFade };

struct SliceCase {
  const char* what;
  int width;
  int height;
  Window window;
  bool slanted;
};

std::vector<cv::Mat> windowFrames(const SliceCase& row) {
  const cv::Mat from = texturedFrame(row.width, row.height, 11);
  const cv::Mat to = texturedFrame(row.width, row.height, 12);
  switch (row.window) {
    case Window::kDiagonalWipe:
      return diagonalWipeFrames(from, to, 20);
    case Window::kStill:
      return std::vector<cv::Mat>(20, from);
    case Window::kHardCut: {
      std::vector<cv::Mat> frames(10, from);
      frames.insert(frames.end(), 10, to);
      return frames;
    }
    case Window::kFade:
      return crossFadeFrames(from, to, 20);
  }
  return {};
}

class SlantedSliceLine : public ::testing::TestWithParam<SliceCase> {};

TEST_P(SlantedSliceLine, FindsAFrontTravellingAlongTheDiagonal) {
  const SliceCase& row = GetParam();
  TempDir dir;
  // Two frames of the earlier picture first: the window starts inside the video.
  std::vector<cv::Mat> frames(2, texturedFrame(row.width, row.height, 11));
  const std::vector<cv::Mat> window = windowFrames(row);
  frames.insert(frames.end(), window.begin(), window.end());
  writeLosslessVideo(dir.file("window.avi"), frames, 25);
  cv::VideoCapture reader(dir.file("window.avi"), cv::CAP_FFMPEG);
  ASSERT_TRUE(reader.isOpened());
  EXPECT_EQ(hasSlantedSliceLine(reader, 2, 22), row.slanted);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SlantedSliceLine,
    ::testing::Values(
        SliceCase{"a diagonal wipe over twenty frames", 352, 288, Window::kDiagonalWipe, true},
        SliceCase{"a diagonal wipe in a reduced HD frame", 1280, 720, Window::kDiagonalWipe, true},
        SliceCase{"identical frames", 352, 288, Window::kStill, false},
        SliceCase{"a hard cut changes the whole diagonal at once", 352, 288, Window::kHardCut, false},
        SliceCase{"a cross fade changes the whole diagonal at once", 352, 288, Window::kFade, false}),
    CaseName());

TEST(SlantedSliceLineReader, WithoutAFrameSizeFindsNothing) {
  cv::VideoCapture closed;
  EXPECT_FALSE(hasSlantedSliceLine(closed, 0, 20));
}

}  // namespace
