/*
 * Checks the detection of change fronts that move along a frame's diagonal, in layers from plain
 * arithmetic up to encoded video. Slope limits, row differences and slice geometry are tested on
 * bare numbers first; then grey frames whose pixels carry their own row or column number show
 * which pixels a diagonal sample takes. Twenty hand-made diagonals, one per frame, go through the
 * detector next, so that a front's speed, length, strength and gaps are set exactly. Last,
 * rendered transitions are written to a video and read back through the overload that takes a
 * reader. The cases sit in parameter tables and share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "shots/slice_lines.h"
#include "support/reader_windows.h"
#include "support/test_support.h"
#include "support/transition_frames.h"

using namespace shotscene_internal;

namespace {

struct SegmentCase {
  const char* what;
  cv::Vec4i segment;
  bool slanted;
};

class SlopeBand : public ::testing::TestWithParam<SegmentCase> {};

// A segment is x1, y1, x2, y2, and its slope is the change in y over the change in x with the sign
// ignored: {0, 40, 100, 20} gives 20 / 100 = 0.2 and passes. Both limits are exclusive, so 5 / 100
// and 50 / 100 fail. A vertical segment has no finite slope and counts as not slanted.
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

// Each slice row is subtracted from the one below it, so three rows give two rows of differences:
// |40 - 10| = 30, |100 - 200| = 100, then 0 and 1. A plain subtraction in unsigned bytes would
// lose the fall from 200 to 100.
TEST(SliceRowDifferences, AreAbsoluteAndAveragedOverTheSliceCells) {
  const cv::Mat slice = (cv::Mat_<unsigned char>(3, 2) << 10, 200, 40, 100, 40, 101);
  const SliceDifferences result = sliceRowDifferences(slice);
  const cv::Mat expected = (cv::Mat_<unsigned char>(2, 2) << 30, 100, 0, 1);
  ASSERT_EQ(result.differences.size(), expected.size());
  // The comparison gives a mask that is nonzero wherever the matrices differ. The size assertion
  // has to come first, because matrices of unequal size cannot be compared this way.
  EXPECT_EQ(cv::countNonZero(result.differences != expected), 0);
  // 131 over the six slice cells, not over the four difference cells.
  EXPECT_FLOAT_EQ(result.mean, 131.0f / 6.0f);
  // The caller's slice must keep its values: the differences go to a matrix of their own.
  EXPECT_EQ(slice.at<unsigned char>(0, 0), 10);
  // The squared deviations from that mean sum to 7087.42, over n - 1 = 3 cells
  // (over all four cells it would be 42.09).
  EXPECT_NEAR(differenceSpread(result.differences, result.mean), 48.6054f, 1e-3);
}

struct WidthCase {
  const char* what;
  int width;
  int height;
  int nominalHeight;
  int columns;
};

class SliceWidth : public ::testing::TestWithParam<WidthCase> {};

// The height is truncated before it is divided by three, and the order shows in the 720x576 row:
// 409.6 becomes 409 and gives 136.33, so 136, while 409.6 / 3 = 136.53 would have rounded to 137.
TEST_P(SliceWidth, IsAThirdOfTheTruncatedReducedHeightRoundedToNearest) {
  const WindowGeometry geometry = windowGeometry(GetParam().width, GetParam().height);
  EXPECT_EQ(geometry.nominalHeight, GetParam().nominalHeight);
  EXPECT_EQ(geometry.sliceColumns, GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SliceWidth,
    ::testing::Values(WidthCase{"288 rows give 96", 352, 288, 288, 96},
                      WidthCase{"1280x720 reduced to 288 rows gives 96", 1280, 720, 288, 96},
                      WidthCase{"720x576 reduced to 409.6 rows truncated to 409 gives 136", 720, 576, 409, 136},
                      WidthCase{"410 rows give 136.67 rounded up to 137", 352, 410, 410, 137},
                      WidthCase{"290 rows give 96.67 rounded up to 97", 300, 290, 290, 97},
                      WidthCase{"289 rows give 96.33 rounded down to 96", 300, 289, 289, 96}),
    CaseName());

// Diagonal point j is the grey pixel at row 3j, column 3j x aspect truncated.
// Grey frames coded by their row (or column) number, modulo 256, show which.
struct DiagonalCase {
  const char* what;
  int width;  // of the video; the grey frame is its reduced size
  int height;
  bool codedByRow;
  int point;
  int level;
};

class DiagonalPoints : public ::testing::TestWithParam<DiagonalCase> {};

TEST_P(DiagonalPoints, TakeEveryThirdRowAlongTheDiagonal) {
  const DiagonalCase& row = GetParam();
  const WindowGeometry geometry = windowGeometry(row.width, row.height);
  const double scale = geometry.reduction.scale;
  // The frame is built at the size the geometry expects, rounding where nominalHeight truncates:
  // 720x576 is drawn with 410 rows although its nominal height is 409.
  const cv::Size greySize = geometry.reduction.reduced
                                ? cv::Size(cvRound(row.width * scale), cvRound(row.height * scale))
                                : cv::Size(row.width, row.height);
  cv::Mat grey(greySize, CV_8UC1);
  for (int r = 0; r < grey.rows; ++r) {
    // A byte holds no more than 255, so larger row and column numbers wrap, and the table's
    // expected levels wrap with them: column 348 reads as 92.
    for (int c = 0; c < grey.cols; ++c) grey.at<unsigned char>(r, c) = (row.codedByRow ? r : c) % 256;
  }
  const WindowSamples samples = sampleWindowFrame(geometry, grey);
  // Fatal on purpose, since the next line indexes the diagonal by a point number that is in range
  // only if the length is right.
  ASSERT_EQ(static_cast<int>(samples.diagonal.size()), geometry.sliceColumns);
  EXPECT_EQ(samples.diagonal[row.point], row.level);
}

// The column cases pin the truncation. The aspect of 352x288 is 1.222, so point 10 lies at 30 x
// 1.222 = 36.67 and must read column 36, not 37; point 135 of 720x576 lies at 405 x 1.25 = 506.25,
// column 506.
INSTANTIATE_TEST_SUITE_P(
    Points, DiagonalPoints,
    ::testing::Values(DiagonalCase{"point 1 of 352x288 is on row 3", 352, 288, true, 1, 3},
                      DiagonalCase{"point 10 of 352x288 is on row 30", 352, 288, true, 10, 30},
                      DiagonalCase{"point 95 of 352x288 is on row 285", 352, 288, true, 95, 285 % 256},
                      DiagonalCase{"point 1 of 352x288 is in column 3", 352, 288, false, 1, 3},
                      DiagonalCase{"point 10 of 352x288 is in column 36", 352, 288, false, 10, 36},
                      DiagonalCase{"point 95 of 352x288 is in column 348", 352, 288, false, 95, 348 % 256},
                      DiagonalCase{"the last of 136 points of 720x576 is on row 405", 720, 576, true, 135, 405 % 256},
                      DiagonalCase{"and in column 506", 720, 576, false, 135, 506 % 256}),
    CaseName());

// A change front drawn straight into the slice of a 352x288 video (96
// columns): from column 10 it advances `speed` columns a frame for `steps`
// frames, the columns it passed at `level`, the rest at 0. The mask line is
// five pixels long per column travelled: 160 pixels (32 columns) is the
// shortest segment, a front needs about 200 votes besides, and pieces up to
// 48 pixels apart join.
struct FrontCase {
  const char* what;
  int speed;
  int steps;
  int level;
  bool cutAtEnd;    // the last frame all white: a hard cut that spreads the differences
  int deadColumns;  // from column 38 on, columns that never change: a gap in the line
  bool slanted;
};

class DrawnFront : public ::testing::TestWithParam<FrontCase> {};

TEST_P(DrawnFront, CountsWhenItsLineIsLongAndStrongEnough) {
  const FrontCase& row = GetParam();
  const WindowGeometry geometry = windowGeometry(352, 288);
  ASSERT_EQ(geometry.sliceColumns, 96);
  std::vector<WindowSamples> frames(20);
  for (int k = 0; k < 20; ++k) {
    frames[k].readable = true;
    // Frames 0 and 1 both have the front at column 10, so the first change appears in frame 2.
    // With speed 5 and 8 steps the front is at 15 in frame 2 and at 50 in frame 9, where it stays.
    // The outer minimum keeps the fill inside the 96 columns.
    const int front = std::min(10 + row.speed * std::min(std::max(k - 1, 0), row.steps), 96);
    frames[k].diagonal.assign(96, 0);
    std::fill(frames[k].diagonal.begin(), frames[k].diagonal.begin() + front, row.level);
    // This must follow the fill above, as it puts columns the front has passed back to 0. With no
    // dead columns the range is empty and nothing changes.
    std::fill(frames[k].diagonal.begin() + 38, frames[k].diagonal.begin() + 38 + row.deadColumns, 0);
    if (row.cutAtEnd && k == 19) frames[k].diagonal.assign(96, 255);
  }
  // The explicit return type makes the lambda hand out a reference into `frames`; a deduced one
  // would return a copy.
  const WindowFrameAt frameAt = [&](int position) -> const WindowSamples& { return frames[position]; };
  EXPECT_EQ(hasSlantedSliceLine(geometry, frameAt, 0, 20), row.slanted);
}

// The speeds sit on both sides of the slope band if a frame and a column take equally many mask
// pixels: 1/19 = 0.053 passes, 1/21 = 0.048 is too flat and 1/2 is the excluded 0.5. Beside a cut,
// the mean plus two deviations comes to about 107 for a front at 150 and 109 for one at 100, so
// only the first stands out. Six dead columns make a gap of 30 pixels, below the 48 that join;
// twelve make 60.
INSTANTIATE_TEST_SUITE_P(
    Fronts, DrawnFront,
    ::testing::Values(
        FrontCase{"five columns a frame over eight frames", 5, 8, 200, false, 0, true},
        FrontCase{"five columns a frame over seven frames gathers too few votes", 5, 7, 200, false, 0, false},
        FrontCase{"three columns a frame over thirteen frames", 3, 13, 200, false, 0, true},
        FrontCase{"three columns a frame over twelve frames gathers too few votes", 3, 12, 200, false, 0, false},
        FrontCase{"eight columns a frame over five frames", 8, 5, 200, false, 0, true},
        FrontCase{"eight columns a frame over four frames is too short", 8, 4, 200, false, 0, false},
        FrontCase{"nineteen columns a frame still travels", 19, 4, 200, false, 0, true},
        FrontCase{"twenty one columns a frame is too flat", 21, 4, 200, false, 0, false},
        FrontCase{"two columns a frame is too steep", 2, 19, 200, false, 0, false},
        FrontCase{"a front at 150 stands out beside a cut by two deviations", 5, 8, 150, true, 0, true},
        FrontCase{"a front at 100 is lost beside a cut", 5, 8, 100, true, 0, false},
        FrontCase{"a front broken for six columns is joined across the gap", 5, 12, 200, false, 6, true},
        FrontCase{"broken for twelve columns it is two short pieces", 5, 12, 200, false, 12, false}),
    CaseName());

enum class Window { kDiagonalWipe, kStill, kHardCut, kFade };

struct SliceCase {
  const char* what;
  int width;
  int height;
  Window window;
  bool slanted;
};

// Builds a window of twenty frames between two different textures, or of one texture throughout
// for the still case. Copies of a cv::Mat share their pixels, so the repeated frames must not be
// drawn on.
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

// The two lead frames show the same texture the window starts from, so they add no change of their
// own. They shift the window to frames 2 to 22, which would expose a reader that always began at
// frame 0.
TEST_P(SlantedSliceLine, FindsAFrontTravellingAlongTheDiagonal) {
  const SliceCase& row = GetParam();
  TempDir dir;
  // Two frames of the earlier picture first: the window starts inside the video.
  std::vector<cv::Mat> frames(2, texturedFrame(row.width, row.height, 11));
  const std::vector<cv::Mat> window = windowFrames(row);
  frames.insert(frames.end(), window.begin(), window.end());
  writeLosslessVideo(dir.file("window.avi"), frames, 25);
  cv::VideoCapture reader(dir.file("window.avi"), cv::CAP_FFMPEG);
  // A reader that is not open also yields false, as the last test shows, so without this check the
  // negative cases would pass on a video that never opened.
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

// A capture that was never opened reports no width or height, so no geometry can be worked out and
// the answer has to be false instead of an error.
TEST(SlantedSliceLineReader, WithoutAFrameSizeFindsNothing) {
  cv::VideoCapture closed;
  EXPECT_FALSE(hasSlantedSliceLine(closed, 0, 20));
}

}  // namespace
