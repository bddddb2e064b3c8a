#pragma once
// The grey frames of one stretch of the video for the transition window
// tests: positioned once, decoded front to back as the tests ask for them,
// each frame decoded once however many windows share it.
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

struct GreyFrames {
  cv::VideoCapture* reader = nullptr;
  int firstFrame = 0;      // 0-based position of frames[0]
  int width = 0;           // the reader's frame size, unscaled
  int height = 0;
  bool downscale = false;  // frames wider than 600 are reduced to 512 wide
  double scale = 1.0;
  std::vector<cv::Mat> frames;  // CV_8UC1; empty where a frame could not be read
};

// Positions the reader at firstFrame; nothing is decoded yet.
GreyFrames startGreyFrames(cv::VideoCapture& reader, int firstFrame);

// The grey frame at a position at or after firstFrame, decoding forward to it.
// Empty when it cannot be read.
const cv::Mat& greyFrameAt(GreyFrames& grey, int position);
