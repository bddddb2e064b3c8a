#pragma once
// The shape of the video's pixels, for files made from its frames to show
// them as wide as the video does (a 720x576 picture meant for 16:9).
#include <string>

struct SampleAspect {
  int numerator = 1;
  int denominator = 1;
  int width = 0;   // the stored picture's size, before any turn upright
  int height = 0;
};

// Of the first video stream; 1:1 and no size when the video says nothing or
// cannot be opened.
SampleAspect videoSampleAspect(const std::string& videoPath);

// The pixels' shape in frames of the given size: a picture shown upright by a
// quarter turn turns its pixels too.
SampleAspect sampleAspectOfFrames(const SampleAspect& stored, int frameWidth, int frameHeight);
