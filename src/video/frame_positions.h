#pragma once
// Frames at chosen positions, read in one forward pass over the video instead
// of a seek per frame: some containers (program streams, raw elementary
// streams) land a seek on another frame than decoding from the start reaches.
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// Calls work(position, frame) once for every distinct 0-based position, with
// the decoded frame there, or an empty image where the video ends before it
// or that frame cannot be read. Readable frames are converted and worked on in
// batches on several cores, so work must be safe to run for different
// positions at once. False when the video could not be opened at all.
// When stop becomes true the pass ends early, leaving the later positions
// without a call.
bool forEachFrameAt(const std::string& videoPath, std::vector<int> positions,
                    const std::function<void(int position, const cv::Mat& frame)>& work,
                    const std::function<bool()>& stop = {});
