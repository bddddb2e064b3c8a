/*
 * Checks how the program measures the share of a picture that changes steadily over a window of
 * frames. The tests work at three levels: whole videos read through a cv::VideoCapture, the
 * sampling grid laid over a frame, and the plain grey series of one grid point. At each level the
 * same rule shows: the steps going one way, divided by the frames of the window, must exceed 0.7.
 * The videos are written losslessly, so the expected fractions can be exact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "shots/transition_window.h"
#include "support/reader_windows.h"
#include "support/test_support.h"
#include "support/transition_frames.h"

using namespace shotscene_internal;

namespace {

// Bright enough that every pixel loses several grey levels per frame of a fade.
cv::Mat brightPicture(int width, int height, int seed) {
  cv::Mat picture;
  // A level v becomes v / 2 + 120, so even a black pixel of the texture starts at 120 and has that
  // much to lose on its way to black.
  texturedFrame(width, height, seed).convertTo(picture, -1, 0.5, 120);
  return picture;
}

// Both videos are written once for the suite and shared by its cases, which only read them. Each
// case opens its own reader, so no case inherits another's position.
class WindowVideos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const cv::Mat picture = brightPicture(320, 240, 3);
    writeLosslessVideo(dir_->file("fade.avi"),
                       crossFadeFrames(picture, cv::Mat::zeros(picture.size(), picture.type()), 10), 25);
    writeLosslessVideo(dir_->file("still.avi"), std::vector<cv::Mat>(10, picture), 25);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Names the FFmpeg backend so that OpenCV does not choose another reader for the AVI. dir_ must
  // be set, which holds from SetUpTestSuite until TearDownTestSuite.
  static cv::VideoCapture open(const std::string& name) {
    return cv::VideoCapture(dir_->file(name), cv::CAP_FFMPEG);
  }
  static TempDir* dir_;
};
TempDir* WindowVideos::dir_ = nullptr;

struct WindowCase {
  const char* what;
  const char* video;  // ten frames: a fade to black, or one picture held still
  int firstPosition;  // 0-based
  // One past the last frame: 0 and 10 cover all ten frames, 4 and 5 only one.
  int endPosition;
  float fraction;
};

class MonotonicFraction : public WindowVideos, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(MonotonicFraction, CountsTheSteadilyChangingShare) {
  const WindowCase& row = GetParam();
  cv::VideoCapture reader = open(row.video);
  ASSERT_TRUE(reader.isOpened());
  // Exact comparison works because the cases expect only 0 or 1. For the fade, twelve frames give
  // 9 / 12 = 0.75 and count, while fourteen give 9 / 14 = 0.64 and do not.
  EXPECT_EQ(monotonicPixelFraction(reader, row.firstPosition, row.endPosition), row.fraction);
}

// The video has ten frames; frames past its end cannot be read but still count in the window.
INSTANTIATE_TEST_SUITE_P(
    Windows, MonotonicFraction,
    ::testing::Values(
        WindowCase{"ten frames of a fade to black all darken steadily", "fade.avi", 0, 10, 1.0f},
        WindowCase{"identical frames never change", "still.avi", 0, 10, 0.0f},
        WindowCase{"two unreadable frames leave nine falls in twelve frames", "fade.avi", 0, 12, 1.0f},
        WindowCase{"four unreadable frames leave nine falls in fourteen frames", "fade.avi", 0, 14, 0.0f},
        WindowCase{"a later start inside the fade", "fade.avi", 2, 10, 1.0f},
        WindowCase{"a single frame has no steps", "fade.avi", 4, 5, 0.0f},
        WindowCase{"an empty window", "fade.avi", 5, 5, 0.0f}),
    CaseName());

TEST(MonotonicFractionReader, WithoutAFrameSizeGivesZero) {
  // A capture that was never opened reports a width and height of 0, so there is no grid to take a
  // share of.
  cv::VideoCapture closed;
  EXPECT_EQ(monotonicPixelFraction(closed, 0, 10), 0.0f);
}

struct GridCase {
  const char* what;
  int width;
  int height;
  int gridPoints;
};

class SamplingGrid : public ::testing::TestWithParam<GridCase> {};

// Only the grid point at the top-left corner changes, so the fraction is one over the grid size.
TEST_P(SamplingGrid, HasOnePointPerTenPixelsEachWay) {
  const GridCase& row = GetParam();
  const cv::Mat picture = texturedFrame(row.width, row.height, 5);
  std::vector<cv::Mat> frames;
  for (int k = 0; k < 10; ++k) {
    // The clone keeps each frame's corner apart; painting the shared picture would leave all ten
    // frames with the last level.
    cv::Mat frame = picture.clone();
    // The corner falls from 250 to 70 in nine steps of 20, and 9 / 10 is above 0.7. The block ends
    // before the next grid point at pixel 10, so one point alone counts.
    frame(cv::Rect(0, 0, 10, 10)).setTo(cv::Scalar::all(250 - 20 * k));
    frames.push_back(frame);
  }
  TempDir dir;
  writeLosslessVideo(dir.file("corner.avi"), frames, 25);
  cv::VideoCapture reader(dir.file("corner.avi"), cv::CAP_FFMPEG);
  ASSERT_TRUE(reader.isOpened());
  EXPECT_FLOAT_EQ(monotonicPixelFraction(reader, 0, 10), 1.0f / row.gridPoints);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SamplingGrid,
    ::testing::Values(GridCase{"352x288 at full size 36 by 29", 352, 288, 1044},
                      GridCase{"320x240 at full size 32 by 24", 320, 240, 768},
                      GridCase{"600 wide still at full size 60 by 40", 600, 400, 2400},
                      GridCase{"602x400 reduced to 512x340 52 by 34", 602, 400, 1768},
                      GridCase{"1280x720 reduced to 512x288 52 by 29", 1280, 720, 1508}),
    CaseName());

// A frame far wider than tall keeps one row when reduced, as the pair measure keeps it.
TEST(WindowSamples, OfAFrameReducedToOneRowLieOnOneGridRow) {
  // Reducing 4000 to 512 columns would scale 3 rows to 0.38, which rounds to none; the height is
  // held at 1. Every tenth of 512 columns, starting at 0, gives 52 points.
  const WindowGeometry geometry = windowGeometry(4000, 3);
  EXPECT_EQ(geometry.gridRows, 1);
  EXPECT_EQ(geometry.gridColumns, 52);
  const cv::Mat grey = windowGrey(geometry, texturedFrame(4000, 3, 2));
  EXPECT_EQ(grey.size(), cv::Size(512, 1));
  const WindowSamples samples = sampleWindowFrame(geometry, grey);
  EXPECT_EQ(samples.gridRows, 1);
  EXPECT_EQ(samples.grid.size(), 52u);
}

struct SeriesCase {
  const char* what;
  // Levels of the frames that could be read, which may be fewer than windowFrames.
  std::vector<int> greyLevels;
  int windowFrames;
  bool steady;
};

class SteadySeries : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(SteadySeries, NeedsMoreThanSevenTenthsOfTheFramesOneWay) {
  const SeriesCase& row = GetParam();
  // The divisor is the window's frame count, not the number of steps: nine levels in a window of
  // ten hold eight falls, 8 / 10, and pass, while seven levels hold six, 6 / 10, and fail.
  EXPECT_EQ(changesSteadily(row.greyLevels, row.windowFrames), row.steady);
}

INSTANTIATE_TEST_SUITE_P(
    Series, SteadySeries,
    ::testing::Values(
        SeriesCase{"nine falls in ten frames", {90, 80, 70, 60, 50, 40, 30, 20, 10, 0}, 10, true},
        SeriesCase{"eight rises and one unchanged step", {1, 2, 3, 4, 4, 5, 6, 7, 8, 9}, 10, true},
        SeriesCase{"seven rises and two falls make exactly 0.7", {1, 2, 3, 2, 3, 4, 5, 4, 5, 6}, 10, false},
        SeriesCase{"four rises four falls one unchanged tie", {5, 6, 5, 6, 5, 6, 5, 6, 5, 5}, 10, false},
        SeriesCase{"nine of eleven steps over twelve frames", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}, 12, true},
        SeriesCase{"eight of eleven steps over twelve frames", {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}, 12, false},
        SeriesCase{"an unread frame leaves out its steps", {9, 8, 7, 6, 5, 4, 3, 2, 1}, 10, true},
        SeriesCase{"three unread frames still count in the window", {9, 8, 7, 6, 5, 4, 3}, 10, false},
        SeriesCase{"a single frame", {7}, 1, false}),
    CaseName());

}  // namespace
