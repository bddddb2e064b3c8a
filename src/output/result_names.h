#pragma once
// Names of the result files and folders written next to a video.
#include <string>

namespace shotscene_internal {

// The video path cut before the first '.' of its file name (folders may
// contain dots); the whole path when the file name has none.
// "dir/match.final.mp4" -> "dir/match", "../clip.mp4" -> "../clip".
std::string basePath(const std::string& videoPath);

// basePath(videoPath) followed by a fixed suffix such as "_shots.txt".
std::string resultName(const std::string& videoPath, const std::string& suffix);

}  // namespace shotscene_internal
