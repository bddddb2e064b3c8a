#include "video/video_rate.h"

#include <opencv2/videoio.hpp>

float videoFrameRate(const std::string& videoPath) {
  cv::VideoCapture video(videoPath, cv::CAP_FFMPEG);
  if (!video.isOpened()) return 0;
  return static_cast<float>(video.get(cv::CAP_PROP_FPS));
}
