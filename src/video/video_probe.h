#pragma once
// Whether a video can be analysed at all, asked before anything is read or
// written: it opens, its frame rate is usable, and its first frame decodes.
// The probe's opening is the analysis's: its decode goes on from the first
// frame the probe decoded, and later passes reopen the video as it opened.
#include <string>

#include "video/analysed_video.h"
#include "video/frame_source.h"

namespace shotscene_internal {

struct VideoProbe {
  float frameRate = 0;  // CAP_PROP_FPS as the reader gives it
  double width = 0;     // CAP_PROP_FRAME_WIDTH
  std::string problem;  // empty: usable; otherwise why not, in a few words
  // A usable video, open at its first frame; null once taken.
  FrameSourcePtr source;
  // A usable video as every later pass reaches it; its frames' readability
  // is the decode's to fill in.
  AnalysedVideo video;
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

}  // namespace shotscene_internal
