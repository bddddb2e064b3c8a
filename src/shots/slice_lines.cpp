/*
 * Stacks the diagonal samples of a window's frames into an image, one row per frame, and looks in
 * it for a slanted straight line, the trace of a front that moves steadily across the picture.
 * Differences between successive rows are thresholded against their own mean and spread, and the
 * marks are enlarged and passed to a Hough line search. One segment within the slope limits is
 * enough for a yes.
 */
#include "shots/slice_lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace shotscene_internal {

namespace {

// Both axes grow by the same factor, so a slope measured on the enlarged mask is still frames per
// column.
constexpr double kEnlargement = 5.0;
constexpr int kLineVotes = 200;
// The lower slope bound is the float nearest 0.05, just above it: a front
// advancing exactly 20 columns per frame is too fast to count.
constexpr float kFlattestSlope = 0.05f;
constexpr double kSteepestSlope = 0.5;

}  // namespace

float differenceSpread(const cv::Mat& differences, float mean) {
  const int cells = differences.rows * differences.cols;
  // The divisor below is cells - 1, which needs at least two cells.
  if (cells < 2) return 0;
  float squares = 0;
  for (int k = 0; k < differences.rows; ++k) {
    const unsigned char* row = differences.ptr<unsigned char>(k);
    for (int j = 0; j < differences.cols; ++j) {
      const float deviation = static_cast<float>(row[j]) - mean;
      squares += deviation * deviation;
    }
  }
  return std::sqrt(squares / static_cast<float>(cells - 1));
}

SliceDifferences sliceRowDifferences(const cv::Mat& slice) {
  SliceDifferences result;
  result.differences = cv::Mat::zeros(slice.rows - 1, slice.cols, CV_8UC1);
  float sum = 0;
  for (int k = 0; k + 1 < slice.rows; ++k) {
    const unsigned char* earlier = slice.ptr<unsigned char>(k);
    const unsigned char* later = slice.ptr<unsigned char>(k + 1);
    unsigned char* difference = result.differences.ptr<unsigned char>(k);
    for (int j = 0; j < slice.cols; ++j) {
      // The bytes are promoted to int before the subtraction, so a darker later sample gives a
      // negative value, and its magnitude fits a byte again.
      difference[j] = static_cast<unsigned char>(std::abs(later[j] - earlier[j]));
      sum += difference[j];
    }
  }
  result.mean = sum / static_cast<float>(slice.rows * slice.cols);
  return result;
}

bool isSlantedSegment(const cv::Vec4i& segment) {
  // A vertical segment has no run to divide by. Otherwise the order of the end points does not
  // matter: a rise of 30 over a run of 300 is slope 0.1, a front moving 10 columns per frame, and
  // counts.
  if (segment[0] == segment[2]) return false;
  const float rise = std::fabs(static_cast<float>(segment[3]) - static_cast<float>(segment[1]));
  const float run = std::fabs(static_cast<float>(segment[2]) - static_cast<float>(segment[0]));
  const float slope = rise / run;
  return slope > kFlattestSlope && slope < kSteepestSlope;
}

bool hasSlantedSliceLine(const WindowGeometry& geometry, const WindowFrameAt& frameAt,
                         int firstPosition, int endPosition) {
  const int windowFrames = endPosition - firstPosition;
  if (geometry.width <= 0 || geometry.height <= 0 || windowFrames < 2) return false;
  const int nominalHeight = geometry.nominalHeight;
  const int columns = geometry.sliceColumns;
  if (columns <= 0) return false;

  cv::Mat slice = cv::Mat::zeros(windowFrames, columns, CV_8UC1);
  for (int k = 0; k < windowFrames; ++k) {
    const WindowSamples& frame = frameAt(firstPosition + k);
    // An unreadable frame keeps its row of zeros, so the rows after it stay at their own times.
    // The copy below writes the whole diagonal, which must therefore hold no more than columns
    // samples.
    if (!frame.readable) continue;
    std::copy(frame.diagonal.begin(), frame.diagonal.end(), slice.ptr<unsigned char>(k));
  }

  const SliceDifferences differences = sliceRowDifferences(slice);
  const float spread = differenceSpread(differences.differences, differences.mean);
  // With mean 10 and spread 20 only differences above 50 are marked. In a window without change
  // both are 0, and the strict comparison marks nothing.
  const float strong = differences.mean + 2 * spread;
  cv::Mat mask = cv::Mat::zeros(differences.differences.size(), CV_8UC1);
  for (int k = 0; k < mask.rows; ++k) {
    const unsigned char* difference = differences.differences.ptr<unsigned char>(k);
    unsigned char* marked = mask.ptr<unsigned char>(k);
    for (int j = 0; j < mask.cols; ++j) {
      if (difference[j] > strong) marked[j] = 255;
    }
  }

  // The interpolated edges of the enlarged marks take part in the line search.
  cv::Mat enlarged;
  cv::resize(mask, enlarged, cv::Size(0, 0), kEnlargement, kEnlargement, cv::INTER_LINEAR);
  std::vector<cv::Vec4i> segments;
  // Length and gap are in enlarged pixels, with integer division: a nominal height of 90 asks for
  // segments of at least 50 and bridges gaps up to 15, which is 10 and 3 cells of the slice.
  cv::HoughLinesP(enlarged, segments, 1.0, CV_PI / 180, kLineVotes,
                  static_cast<double>((5 * nominalHeight) / 9),
                  static_cast<double>((5 * nominalHeight) / 30));
  for (const cv::Vec4i& segment : segments) {
    if (isSlantedSegment(segment)) return true;
  }
  return false;
}

}  // namespace shotscene_internal
