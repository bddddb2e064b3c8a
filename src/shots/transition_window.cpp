#include "shots/transition_window.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace {

constexpr double kAnalysisWidthLimit = 600;
constexpr double kAnalysisWidth = 512;
constexpr int kGridSpacing = 10;  // pixels, in rows and columns
constexpr double kSteadyShare = 0.7;

// The same reduction as the pair measure: 512 pixels wide above 600, and RGB
// weights on a BGR frame.
cv::Mat greyFrame(const cv::Mat& frame, bool downscale, double scale) {
  cv::Mat image = frame;
  if (downscale) cv::resize(frame, image, cv::Size(0, 0), scale, scale, cv::INTER_LINEAR);
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
  return grey;
}

bool isSteady(int rises, int falls, int windowFrames) {
  if (windowFrames <= 1 || rises == falls) return false;
  const float steadiness =
      static_cast<float>(std::max(rises, falls)) / static_cast<float>(windowFrames);
  return steadiness > kSteadyShare;
}

// Step counts of one grid point, kept as the frames arrive.
struct PointSteps {
  int lastLevel = -1;  // none recorded yet
  int rises = 0;
  int falls = 0;
};

void recordLevel(PointSteps& point, int level) {
  if (point.lastLevel >= 0) {
    if (level > point.lastLevel) ++point.rises;
    if (level < point.lastLevel) ++point.falls;
  }
  point.lastLevel = level;
}

}  // namespace

bool changesSteadily(const std::vector<int>& greyLevels, int windowFrames) {
  PointSteps point;
  for (int level : greyLevels) recordLevel(point, level);
  return isSteady(point.rises, point.falls, windowFrames);
}

float monotonicPixelFraction(cv::VideoCapture& reader, int firstFrame, int endFrame) {
  const int width = static_cast<int>(reader.get(cv::CAP_PROP_FRAME_WIDTH));
  const int height = static_cast<int>(reader.get(cv::CAP_PROP_FRAME_HEIGHT));
  const int windowFrames = endFrame - firstFrame;
  if (width <= 0 || height <= 0 || windowFrames <= 1) return 0;

  const bool downscale = width > kAnalysisWidthLimit;
  const double scale = downscale ? kAnalysisWidth / width : 1.0;
  // The size resize gives for the factor: rounded to the nearest pixel.
  const int greyWidth = downscale ? cvRound(width * scale) : width;
  const int greyHeight = downscale ? cvRound(height * scale) : height;
  const int gridColumns = (greyWidth + kGridSpacing - 1) / kGridSpacing;
  const int gridRows = (greyHeight + kGridSpacing - 1) / kGridSpacing;
  std::vector<PointSteps> points(static_cast<std::size_t>(gridColumns) * gridRows);

  reader.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(firstFrame));
  for (int k = 0; k < windowFrames; ++k) {
    cv::Mat frame;
    reader.read(frame);
    if (frame.empty()) continue;
    const cv::Mat grey = greyFrame(frame, downscale, scale);
    const int rows = std::min(gridRows, (grey.rows + kGridSpacing - 1) / kGridSpacing);
    const int columns = std::min(gridColumns, (grey.cols + kGridSpacing - 1) / kGridSpacing);
    for (int gy = 0; gy < rows; ++gy) {
      const unsigned char* row = grey.ptr<unsigned char>(gy * kGridSpacing);
      PointSteps* gridRow = &points[static_cast<std::size_t>(gy) * gridColumns];
      for (int gx = 0; gx < columns; ++gx) recordLevel(gridRow[gx], row[gx * kGridSpacing]);
    }
  }

  const auto steadyPoints = std::count_if(points.begin(), points.end(), [&](const PointSteps& p) {
    return isSteady(p.rises, p.falls, windowFrames);
  });
  return static_cast<float>(steadyPoints) / static_cast<float>(points.size());
}
