#pragma once
// The video's frame rate exactly as the analysis reads it.
#include <string>

// CAP_PROP_FPS of cv::VideoCapture(path, CAP_FFMPEG) as a float; 0 when the
// video cannot be opened or is refused (see media_open.h).
float videoFrameRate(const std::string& videoPath);
