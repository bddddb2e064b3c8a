#include "shots/transition_window.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace {

constexpr int kGridSpacing = 10;  // pixels, in rows and columns
constexpr double kSteadyShare = 0.7;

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
  GreyFrames grey = startGreyFrames(reader, firstFrame);
  return monotonicPixelFraction(grey, firstFrame, endFrame);
}

float monotonicPixelFraction(GreyFrames& frames, int firstFrame, int endFrame) {
  const int width = frames.width;
  const int height = frames.height;
  const int windowFrames = endFrame - firstFrame;
  if (width <= 0 || height <= 0 || windowFrames <= 1) return 0;

  // The size resize gives for the factor: rounded to the nearest pixel.
  const int greyWidth = frames.downscale ? cvRound(width * frames.scale) : width;
  const int greyHeight = frames.downscale ? cvRound(height * frames.scale) : height;
  const int gridColumns = (greyWidth + kGridSpacing - 1) / kGridSpacing;
  const int gridRows = (greyHeight + kGridSpacing - 1) / kGridSpacing;
  std::vector<PointSteps> points(static_cast<std::size_t>(gridColumns) * gridRows);

  for (int k = 0; k < windowFrames; ++k) {
    const cv::Mat& grey = greyFrameAt(frames, firstFrame + k);
    if (grey.empty()) continue;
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
