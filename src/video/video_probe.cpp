#include "video/video_probe.h"

#include <sstream>

#include <opencv2/videoio.hpp>

#include "video/media_open.h"

VideoProbe probeVideo(const std::string& videoPath) {
  VideoProbe video;
  video.problem = mediaFileProblem(videoPath);
  if (!video.problem.empty()) return video;
  cv::VideoCapture probe;
  if (!openMediaReader(videoPath, probe)) {
    video.problem = mediaOpenProblem(videoPath);
    return video;
  }
  video.frameRate = static_cast<float>(probe.get(cv::CAP_PROP_FPS));
  video.width = probe.get(cv::CAP_PROP_FRAME_WIDTH);
  if (!(video.frameRate > 0 && video.frameRate < 100)) {
    std::ostringstream text;
    text << "frame rate " << video.frameRate << " is not usable";
    video.problem = text.str();
    return video;
  }
  cv::Mat firstFrame;
  probe.read(firstFrame);
  if (firstFrame.empty()) video.problem = "its first frame cannot be decoded";
  return video;
}

std::string videoUnusableReason(const std::string& videoPath) {
  const std::string problem = probeVideo(videoPath).problem;
  return problem.empty() ? "could not be read again during the run" : problem;
}
