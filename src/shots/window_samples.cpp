/*
 * Reduces a frame to the few grey levels the window tests need. windowGeometry fixes the grid and
 * diagonal sizes once from the video's frame size, windowGrey makes the grey image, and
 * sampleWindowFrame picks the levels from it. An empty frame passes through as an empty grey image
 * and ends as samples marked unreadable.
 */
#include "shots/window_samples.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "shots/frame_similarity.h"

namespace shotscene_internal {

namespace {

constexpr int kGridSpacing = 10;  // pixels, in rows and columns
constexpr int kRowStep = 3;       // grey rows per diagonal point

// Rounds up, because pixel 0 is sampled too: 512 pixels give 52 points, the last at 510, so a
// sampled index stays below the size.
int gridCount(int pixels) { return (pixels + kGridSpacing - 1) / kGridSpacing; }

}  // namespace

WindowGeometry windowGeometry(int width, int height) {
  WindowGeometry g;
  g.width = width;
  g.height = height;
  // The zero grid counts left here go with a size that the steady-change test answers with 0.
  if (width <= 0 || height <= 0) return g;
  g.reduction = analysisReduction(width);
  // The size resize gives for the factor: rounded to the nearest pixel.
  const double scale = g.reduction.scale;
  const cv::Size grey = g.reduction.reduced ? reducedSize({width, height}, scale, scale) : cv::Size(width, height);
  g.gridColumns = gridCount(grey.width);
  g.gridRows = gridCount(grey.height);
  g.aspect = static_cast<float>(width) / static_cast<float>(height);
  g.nominalHeight = static_cast<int>(height * scale);
  // Rounds a third of the height to the nearest whole: 290 rows give 97 points, the last at row 3
  // * 96 = 288.
  g.sliceColumns = static_cast<int>(std::floor(static_cast<float>(g.nominalHeight / 3.0) + 0.5));
  return g;
}

cv::Mat windowGrey(const WindowGeometry& geometry, const cv::Mat& bgrFrame) {
  cv::Mat grey;
  if (bgrFrame.empty()) return grey;
  cv::Mat image = bgrFrame;
  if (geometry.reduction.reduced) reduceFrame(bgrFrame, image, geometry.reduction.scale, geometry.reduction.scale);
  // RGB2GRAY weighs channel 0 by 0.299, and that channel is blue here, so pure blue of 100 gives
  // grey 30. The thresholds work on levels made this way.
  cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
  return grey;
}

WindowSamples sampleWindowFrame(const WindowGeometry& geometry, const cv::Mat& grey) {
  WindowSamples samples;
  if (grey.empty()) return samples;
  samples.readable = true;
  samples.gridRows = gridCount(grey.rows);
  samples.gridColumns = gridCount(grey.cols);
  samples.grid.resize(static_cast<std::size_t>(samples.gridRows) * samples.gridColumns);
  for (int gy = 0; gy < samples.gridRows; ++gy) {
    const unsigned char* row = grey.ptr<unsigned char>(gy * kGridSpacing);
    std::uint8_t* out = &samples.grid[static_cast<std::size_t>(gy) * samples.gridColumns];
    for (int gx = 0; gx < samples.gridColumns; ++gx) out[gx] = row[gx * kGridSpacing];
  }
  const int columns = std::max(0, geometry.sliceColumns);
  // The length comes from the geometry, not from this frame, so the diagonals of all frames
  // sampled with one geometry line up as rows of a slice. Points beyond the image keep the 0.
  samples.diagonal.assign(static_cast<std::size_t>(columns), 0);
  for (int j = 0; j < columns; ++j) {
    const int row = kRowStep * j;
    const int column = static_cast<int>(row * geometry.aspect);
    if (row < grey.rows && column < grey.cols) samples.diagonal[j] = grey.at<unsigned char>(row, column);
  }
  return samples;
}

}  // namespace shotscene_internal
