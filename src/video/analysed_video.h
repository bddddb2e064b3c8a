#pragma once
// The video a run analyses, as every pass after the probe reaches it: opened
// again as the probe opened it, and held to be the very file the analysis
// read. A pass says itself when the file at the path is no longer that file
// (replaced, rewritten, cut short, gone) or when a frame the decode read
// cannot be read now: either way its frames are another video's.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "video/frame_positions.h"
#include "video/frame_source.h"
#include "video/frame_times.h"
#include "video/video_file_identity.h"
#include "video/video_rate.h"

namespace shotscene_internal {

struct AnalysedVideo {
  VideoOpening opening;                      // its path, and how the probe opened it
  VideoFileIdentity identity;                // taken before the probe opened it
  StatedRate statedRate;                     // the reader's rate exactly, as the stream states it
  VideoClock clock;                          // the stream's time base, rate and timecode
  std::vector<std::uint8_t> readableFrames;  // by 0-based position, once the decode has read them
};

// A video no run analysed, as it is now: its identity taken here, each pass
// opening it in full, no frame known to be readable.
AnalysedVideo videoAsItIsNow(const std::string& videoPath);

// How the file at the video's path stands to the one analysed.
enum class VideoStanding {
  same,        // the file analysed, every frame it read then readable now
  changed,     // another file or the same one rewritten, or a frame read then unreadable now
  unopenable,  // it can no longer be opened
};

// The file at the path now, against the one analysed.
VideoStanding videoStanding(const AnalysedVideo& video);

// Why a pass could not read the video, for the failure line: "changed
// during the run" ("changed since it was analysed" for a pass after the
// run), "can no longer be opened".
const char* standingWords(VideoStanding standing, bool afterTheRun);

// Whether the decode read the frame at the 0-based position.
bool readWhenAnalysed(const AnalysedVideo& video, int position);

// forEachFrameAt on the analysed file, held to it before the pass and after.
// A pass stopped early tells how the frames it read stand.
VideoStanding readAnalysedFrames(const AnalysedVideo& video, std::vector<int> positions,
                                 const std::function<void(int position, const cv::Mat& frame)>& work,
                                 const std::function<bool()>& stop = {});

// The analysed file opened again from its first frame, for a reader that
// steps through it itself: null with the standing when it is no longer the
// file analysed or cannot be opened.
FrameSourcePtr openAnalysedVideo(const AnalysedVideo& video, VideoStanding& standing);

// Each frame slot's timestamp as frameTimestamps reads it, from the analysed file.
FrameTimestamps analysedFrameTimestamps(const AnalysedVideo& video, long long expectedFrames,
                                        const std::function<bool()>& stop = {});

}  // namespace shotscene_internal
