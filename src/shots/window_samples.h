#pragma once
// One decoded frame -> what the transition window tests read of it: the grey
// levels on the sparse sampling grid and along the frame diagonal. Kept per
// frame, these let the tests run over any window without reading the video again.
#include <cstdint>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "shots/frame_similarity.h"

namespace shotscene_internal {

struct WindowGeometry {
  int width = 0;  // the video's frame size, unscaled
  int height = 0;
  FrameReduction reduction;  // frames wider than 600 are reduced to 512 wide
  int gridRows = 0;  // of the grid on the nominal reduced frame
  int gridColumns = 0;
  int nominalHeight = 0;  // reduced height, truncated
  int sliceColumns = 0;   // diagonal points, one for every third grey row
  float aspect = 0;       // width / height, unscaled
};

WindowGeometry windowGeometry(int width, int height);

struct WindowSamples {
  bool readable = false;
  int gridRows = 0;  // of this frame's own grey image
  int gridColumns = 0;
  std::vector<std::uint8_t> grid;      // gridRows x gridColumns levels, every tenth row and column
  std::vector<std::uint8_t> diagonal;  // sliceColumns levels; 0 where the frame has no such pixel
};

// grey: the frame reduced and converted as the pair measure does; empty for an
// unreadable frame.
WindowSamples sampleWindowFrame(const WindowGeometry& geometry, const cv::Mat& grey);

// The grey frame of an 8-bit BGR frame: reduced when wide, RGB weights on BGR
// data, exactly as the pair measure sees it.
cv::Mat windowGrey(const WindowGeometry& geometry, const cv::Mat& bgrFrame);

// The samples of the frame at a 0-based position; positions are asked in
// increasing order within one test.
using WindowFrameAt = std::function<const WindowSamples&(int position)>;

}  // namespace shotscene_internal
