#pragma once
// A window of frames -> the share of sampled pixels whose grey level moves
// steadily one way (a fade or dissolve brightens or darkens most of them).
#include <vector>

#include "shots/window_samples.h"

namespace shotscene_internal {

// Over the samples of frames firstPosition .. endPosition - 1 (0-based): every
// tenth pixel of every tenth row of the grey frame, frames wider than 600
// pixels reduced to 512 first. 0 for fewer than two frames or a geometry
// without a frame size.
float monotonicPixelFraction(const WindowGeometry& geometry, const WindowFrameAt& frameAt,
                             int firstPosition, int endPosition);

// One sampled pixel's grey levels in reading order, unreadable frames left out;
// windowFrames counts every frame of the window. True when the larger of its
// rises and falls exceeds 0.7 of the window's frames (not of its steps).
bool changesSteadily(const std::vector<int>& greyLevels, int windowFrames);

}  // namespace shotscene_internal
