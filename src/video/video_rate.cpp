/*
 * Opens the video through the reader just to ask its frame rate.
 */
#include "video/video_rate.h"

#include <opencv2/videoio.hpp>

#include "video/media_open.h"

float videoFrameRate(const std::string& videoPath) {
  cv::VideoCapture video;
  if (!openMediaReader(videoPath, video)) return 0;
  return static_cast<float>(video.get(cv::CAP_PROP_FPS));
}
