#pragma once
// Frames at chosen positions, read in one forward pass over the video instead
// of a seek per frame: some containers (program streams, raw elementary
// streams) land a seek on another frame than decoding from the start reaches.
// The decode stops at the last position asked for.
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "video/frame_source.h"

namespace shotscene_internal {

// Calls work(position, frame) once for every distinct 0-based position, with
// the decoded frame there, or an empty image where the video ends before it
// or that frame cannot be read. Readable frames are converted and worked on
// by a pool of workers while the decode goes on, so work must be safe to run
// for different positions at once. At most 64 MB of decoded pictures (and
// never fewer than two) wait for a worker, and each worker holds one picture
// and its converted image. False when the video could not be opened at all.
// When stop becomes true the pass ends early, leaving the later positions
// without a call.
bool forEachFrameAt(const std::string& videoPath, std::vector<int> positions,
                    const std::function<void(int position, const cv::Mat& frame)>& work,
                    const std::function<bool()>& stop = {});

// The same on the video opened again as it opened first.
bool forEachFrameAt(const VideoOpening& opening, std::vector<int> positions,
                    const std::function<void(int position, const cv::Mat& frame)>& work,
                    const std::function<bool()>& stop = {});

}  // namespace shotscene_internal
