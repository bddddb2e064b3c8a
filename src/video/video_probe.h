#pragma once
// Whether a video can be analysed at all, asked before anything is read or
// written: it opens, its frame rate is usable, and its first frame decodes.
#include <string>

struct VideoProbe {
  float frameRate = 0;  // CAP_PROP_FPS as the reader gives it
  double width = 0;     // CAP_PROP_FRAME_WIDTH
  std::string problem;  // empty: usable; otherwise why not, in a few words
};

// Usable when the video opens, its frame rate lies in (0, 100) (NaN is not)
// and its first frame decodes. Its length is not asked: the decode counts
// the frames.
VideoProbe probeVideo(const std::string& videoPath);

// Why the video cannot be used now, for the line that names it after a run
// failed on it ("no video stream", "not a regular file", "frame rate 0 is not
// usable"); for a video that probes well again, it could not be read during
// the run.
std::string videoUnusableReason(const std::string& videoPath);
