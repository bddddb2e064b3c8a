/*
 * Ties later passes over a video to the file that was analysed, by comparing a stored file
 * identity with the one at the path now. The reading functions compare before they open the file
 * and again afterwards, so a replacement during the pass shows as well. readAnalysedFrames also
 * treats a frame that was readable in the analysis and is empty now as a change.
 */
#include "video/analysed_video.h"

#include <atomic>

namespace shotscene_internal {

// With readableFrames left empty, readWhenAnalysed is false at every position, so an empty frame
// in a later pass does not count as lost.
AnalysedVideo videoAsItIsNow(const std::string& videoPath) {
  AnalysedVideo video;
  video.identity = videoFileIdentity(videoPath);
  video.opening.path = videoPath;
  return video;
}

VideoStanding videoStanding(const AnalysedVideo& video) {
  return sameVideoFile(video.identity, videoFileIdentity(video.opening.path)) ? VideoStanding::same
                                                                               : VideoStanding::changed;
}

const char* standingWords(VideoStanding standing, bool afterTheRun) {
  switch (standing) {
    case VideoStanding::same: return "";
    case VideoStanding::changed: return afterTheRun ? "changed since it was analysed" : "changed during the run";
    case VideoStanding::unopenable: return "can no longer be opened";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so compilers can
  // warn about an unhandled standing.
  return "";
}

bool readWhenAnalysed(const AnalysedVideo& video, int position) {
  return position >= 0 && position < static_cast<int>(video.readableFrames.size()) &&
         video.readableFrames[static_cast<std::size_t>(position)] != 0;
}

VideoStanding readAnalysedFrames(const AnalysedVideo& video, std::vector<int> positions,
                                 const std::function<void(int position, const cv::Mat& frame)>& work,
                                 const std::function<bool()>& stop) {
  if (videoStanding(video) != VideoStanding::same) return VideoStanding::changed;
  // Atomic, so the callback may set it from whichever thread delivers the frame.
  std::atomic<bool> lostFrame{false};
  const bool opened = forEachFrameAt(video.opening, std::move(positions), [&](int position, const cv::Mat& frame) {
    if (frame.empty() && readWhenAnalysed(video, position)) lostFrame = true;
    // Called for empty frames too, and before the final standing is known, so results gathered by
    // work hold only if this function returns same.
    work(position, frame);
  }, stop);
  if (!opened) return VideoStanding::unopenable;
  if (lostFrame) return VideoStanding::changed;
  return videoStanding(video);
}

FrameSourcePtr openAnalysedVideo(const AnalysedVideo& video, VideoStanding& standing) {
  // standing is written on every path, and a source is returned only together with same.
  standing = videoStanding(video);
  if (standing != VideoStanding::same) return nullptr;
  FrameSourcePtr source = reopenFrameSource(video.opening);
  // Compared again once open: the file open is the one analysed.
  standing = !source ? VideoStanding::unopenable : videoStanding(video);
  // Drops the opened source, so the caller cannot step through a file that no longer matches.
  if (standing != VideoStanding::same) source.reset();
  return source;
}

FrameTimestamps analysedFrameTimestamps(const AnalysedVideo& video, long long expectedFrames,
                                        const std::function<bool()>& stop) {
  return frameTimestamps(video.opening.path, expectedFrames, stop);
}

}  // namespace shotscene_internal
