/*
 * Measures how many grid points of a window get steadily brighter or darker. Frames are visited
 * once in ascending order, and each point keeps just its last level and its counts of rises and
 * falls, so no level history is stored. changesSteadily applies the same rule to a single list of
 * levels.
 */
#include "shots/transition_window.h"

#include <algorithm>

namespace shotscene_internal {

namespace {

constexpr double kSteadyShare = 0.7;

// A window of n frames has at most n - 1 steps, so with three frames the best share is 2 / 3 and
// none is steady; four frames can reach 3 / 4. With ten frames, eight rises pass and seven do not.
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

// An equal level counts as neither rise nor fall, yet its frame still weighs in the window length.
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

float monotonicPixelFraction(const WindowGeometry& geometry, const WindowFrameAt& frameAt,
                             int firstPosition, int endPosition) {
  const int windowFrames = endPosition - firstPosition;
  if (geometry.width <= 0 || geometry.height <= 0 || windowFrames <= 1) return 0;
  const int gridColumns = geometry.gridColumns;
  const int gridRows = geometry.gridRows;
  std::vector<PointSteps> points(static_cast<std::size_t>(gridColumns) * gridRows);

  for (int k = 0; k < windowFrames; ++k) {
    const WindowSamples& frame = frameAt(firstPosition + k);
    // A skipped frame adds no step; the next readable one is compared with the last level before
    // the gap.
    if (!frame.readable) continue;
    // A frame's own grid may differ in size from the nominal one, so only the common part is read,
    // each array with its own row stride. Points outside it gain no steps but stay in the
    // denominator.
    const int rows = std::min(gridRows, frame.gridRows);
    const int columns = std::min(gridColumns, frame.gridColumns);
    for (int gy = 0; gy < rows; ++gy) {
      const std::uint8_t* row = &frame.grid[static_cast<std::size_t>(gy) * frame.gridColumns];
      PointSteps* gridRow = &points[static_cast<std::size_t>(gy) * gridColumns];
      for (int gx = 0; gx < columns; ++gx) recordLevel(gridRow[gx], row[gx]);
    }
  }

  const auto steadyPoints = std::count_if(points.begin(), points.end(), [&](const PointSteps& p) {
    return isSteady(p.rises, p.falls, windowFrames);
  });
  return static_cast<float>(steadyPoints) / static_cast<float>(points.size());
}

}  // namespace shotscene_internal
