#include "video/video_probe.h"

#include <sstream>

#include "video/media_open.h"

namespace shotscene_internal {

namespace {

// Rates from this on are refused, as are rates of 0 and below.
constexpr float kFrameRateLimit = 100;

}  // namespace

VideoProbe probeVideo(const std::string& videoPath) {
  VideoProbe video;
  // Taken before the open: every later pass must read the very file opened here.
  video.video.identity = videoFileIdentity(videoPath);
  video.problem = mediaFileProblem(videoPath);
  if (!video.problem.empty()) return video;
  FrameSourcePtr source = openFrameSource(videoPath);
  if (!source) {
    video.problem = mediaOpenProblem(videoPath);
    return video;
  }
  const VideoProperties properties = videoProperties(*source);
  video.frameRate = static_cast<float>(properties.frameRate);
  video.width = properties.width;
  if (!(video.frameRate > 0 && video.frameRate < kFrameRateLimit)) {
    std::ostringstream text;
    // The rule with the rate, so that the reader knows which side it missed.
    text << "frame rate " << video.frameRate << " is not usable ("
         << (video.frameRate >= kFrameRateLimit ? "below 100 is)" : "above 0 is)");
    video.problem = text.str();
    return video;
  }
  if (!firstFrameDecodes(*source)) {
    video.problem = "its first frame cannot be decoded";
    // Four bytes a pixel: what a packed picture of the size takes in the decoder.
    if (properties.width * properties.height * 4 > static_cast<double>(kLargestMediaBuffer)) {
      std::ostringstream limit;
      limit << " (a picture of " << properties.width << "x" << properties.height
            << " may take more than the " << (kLargestMediaBuffer >> 20) << " MiB a decoder buffer may hold)";
      video.problem += limit.str();
    }
    return video;
  }
  video.video.opening = videoOpening(*source);
  video.video.statedRate = statedFrameRate(videoPath, properties.frameRate);
  video.video.clock = videoClock(videoPath);
  video.source = std::move(source);
  return video;
}

std::string videoUnusableReason(const std::string& videoPath) {
  const std::string problem = probeVideo(videoPath).problem;
  return problem.empty() ? "could not be read again during the run" : problem;
}

}  // namespace shotscene_internal
