#pragma once
// The video's frame rate exactly as the analysis reads it.
#include <string>

namespace shotscene_internal {

// CAP_PROP_FPS of cv::VideoCapture(path, CAP_FFMPEG) as a float; 0 when the
// video cannot be opened or is refused (see media_open.h).
float videoFrameRate(const std::string& videoPath);

// A rate as the stream states it, in lowest terms; 0/0: none.
struct StatedRate {
  int numerator = 0;
  int denominator = 0;
};

// The rate the first video stream states (the one FFmpeg takes for it, its
// average or its base rate) whose value is readerRate, the reader's
// CAP_PROP_FPS: 30000/1001 for 29.97002997...; 0/0 when none is.
StatedRate statedFrameRate(const std::string& videoPath, double readerRate);

}  // namespace shotscene_internal
