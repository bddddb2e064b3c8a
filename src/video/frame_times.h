#pragma once
// When each frame of the video is shown. Read from the container's packets,
// without decoding: for cutting by time, the presentation times from the
// start of the file as ffmpeg's input seek counts them; for the exports, each
// frame's own timestamp exactly as the decode gives it, and the clock and
// timecode of the stream.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shotscene_internal {

// Empty when the video cannot be opened or its packets carry no times (a raw
// elementary stream); then only the frame rate tells the times.
std::vector<double> framePresentationSeconds(const std::string& videoPath);

// A frame slot the decode gives no time: unreadable, or a stream without times.
constexpr int64_t kNoFrameTime = INT64_MIN;

// What the first video stream says of its clock.
struct VideoClock {
  int64_t timeBaseNumerator = 0;  // seconds per tick; 0: the video cannot be opened
  int64_t timeBaseDenominator = 1;
  int64_t rateNumerator = 0;      // the stream's own rate (r_frame_rate); 0: none given
  int64_t rateDenominator = 1;
  // The timecode of the first frame as the container gives it ("01:00:00:00",
  // "01:00:00;00"): the video stream's own, a timecode track's, or the file's.
  std::string timecode;
  bool hasSound = false;  // an audio stream beside it
};
VideoClock videoClock(const std::string& videoPath);

// Each frame slot's presentation timestamp in the stream's ticks, by 0-based
// position, as the forward decode's best_effort_timestamp gives it.
struct FrameTimestamps {
  std::vector<int64_t> ticks;
  bool decoded = false;  // the packets could not be trusted: the video was decoded for them
};

// From the packets when they can be trusted: every packet of the stream
// carries a presentation time, no two the same, and there are
// expectedFrames of them (any number for 0); sorted, they are the decode's
// times. Otherwise the stream is decoded, every frame slot as the analysis
// reads it, for the times alone; that decode ends early, with what it has,
// once stop gives true. Empty when the video cannot be opened.
FrameTimestamps frameTimestamps(const std::string& videoPath, long long expectedFrames,
                                const std::function<bool()>& stop = {});

}  // namespace shotscene_internal
