#include "video/video_rate.h"

#include "video/frame_source.h"

float videoFrameRate(const std::string& videoPath) {
  const FrameSourcePtr video = openFrameSource(videoPath, 1);
  if (!video) return 0;
  return static_cast<float>(videoProperties(*video).frameRate);
}
