#pragma once
// What a file made from the video's frames must keep of the video besides
// its pictures: the shape of its pixels (a 720x576 picture meant for 16:9)
// and whether it has sound to take along.
#include <string>

namespace shotscene_internal {

struct StreamLayout {
  int aspectNumerator = 1;    // of one pixel, width to height
  int aspectDenominator = 1;
  int width = 0;              // the stored picture's size, before any turn upright
  int height = 0;
  bool hasSound = false;      // an audio stream beside the first video stream
  int soundSampleRate = 0;    // of the first audio stream, samples a second; 0: unknown
  int soundChannels = 0;
  int yuvMatrix = 0;          // the Y'CbCr standard the stream names: 601, 709, 240 or 2020; 0: none
};

// 1:1, no size and no sound when the video says nothing or cannot be opened.
StreamLayout videoStreamLayout(const std::string& videoPath);

// The pixels' shape in frames of the given size: a picture shown upright by a
// quarter turn turns its pixels too.
StreamLayout layoutOfFrames(const StreamLayout& stored, int frameWidth, int frameHeight);

}  // namespace shotscene_internal
