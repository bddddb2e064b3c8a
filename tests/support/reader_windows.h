#pragma once
// The window tests over frames read through a reader: the plain reference
// the tests over what the decode kept are compared against. A stretch is
// positioned once and decoded front to back as the tests ask for frames,
// each frame decoded once however many windows share it.
#include <vector>

#include <opencv2/videoio.hpp>

#include "shots/window_samples.h"

namespace shotscene_internal {

// The window samples of one stretch of a video, as a reader delivers its frames.
struct ReaderSamples {
  cv::VideoCapture* reader = nullptr;
  int firstPosition = 0;  // 0-based position of samples[0]
  WindowGeometry geometry;
  std::vector<WindowSamples> samples;
};

// Positions the reader at firstPosition; nothing is decoded yet.
ReaderSamples startReaderSamples(cv::VideoCapture& reader, int firstPosition);

// The samples at a position at or after firstPosition, decoding forward to it.
const WindowSamples& readerSamplesAt(ReaderSamples& stretch, int position);

// The same as the window tests ask for frames; the stretch must outlive it.
WindowFrameAt readerFrameAt(ReaderSamples& stretch);

// monotonicPixelFraction and hasSlantedSliceLine over frames
// firstPosition .. endPosition - 1 read after one positioning; 0 and false
// for a reader without a frame size.
float monotonicPixelFraction(cv::VideoCapture& reader, int firstPosition, int endPosition);
bool hasSlantedSliceLine(cv::VideoCapture& reader, int firstPosition, int endPosition);

}  // namespace shotscene_internal
