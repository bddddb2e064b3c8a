#pragma once
// Raw BGR pictures, each with its own presentation time, as a NUT stream on
// ffmpeg's frame pipe: a shot of a variable-rate video reaches the encoder
// frame for frame with each frame's time and length, where a raw picture
// stream would give every frame one rate.
#include <memory>

#include <opencv2/core.hpp>

namespace shotscene_internal {

struct FfmpegChild;  // output/shot_split_ffmpeg.h

struct TimedFrameStream;
struct TimedFramesEnd {
  void operator()(TimedFrameStream* stream) const;  // frees it, writing nothing more
};
using TimedFrames = std::unique_ptr<TimedFrameStream, TimedFramesEnd>;

// The stream's header on the child's frame pipe, for pictures of the size;
// null when it could not be written.
TimedFrames startTimedFrames(FfmpegChild& child, cv::Size size);

// One picture, shown from `seconds` after the stream's first for `duration`
// seconds. False once ffmpeg has stopped reading.
bool feedTimedFrame(TimedFrameStream& stream, const cv::Mat& bgr, double seconds, double duration);

// The stream's end; the pipe stays open for its owner to close.
bool endTimedFrames(TimedFrameStream& stream);

}  // namespace shotscene_internal
