#pragma once
// The window samples of one stretch of a video read through a reader:
// positioned once, decoded front to back as the tests ask for frames, each
// frame decoded once however many windows share it.
#include <vector>

#include <opencv2/videoio.hpp>

#include "shots/window_samples.h"

struct GreyFrames {
  cv::VideoCapture* reader = nullptr;
  int firstPosition = 0;  // 0-based position of frames[0]
  WindowGeometry geometry;
  std::vector<WindowSamples> frames;
};

// Positions the reader at firstPosition; nothing is decoded yet.
GreyFrames startGreyFrames(cv::VideoCapture& reader, int firstPosition);

// The samples at a position at or after firstPosition, decoding forward to it.
const WindowSamples& greyFrameAt(GreyFrames& grey, int position);

// The same as the window tests ask for frames; grey must outlive it.
WindowFrameAt greyFramesAt(GreyFrames& grey);
