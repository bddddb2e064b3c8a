/*
 * Builds result paths from the text of the video path alone, without touching the disk.
 */
#include "output/result_names.h"

namespace shotscene_internal {

std::string basePath(const std::string& videoPath) {
  const std::size_t nameStart = videoPath.find_last_of('/');
  // For "../clip.mp4" the search starts at 3, past the dots of "..".
  const std::size_t searchFrom = nameStart == std::string::npos ? 0 : nameStart + 1;
  const std::size_t dot = videoPath.find('.', searchFrom);
  if (dot == std::string::npos) return videoPath;
  return videoPath.substr(0, dot);
}

std::string resultName(const std::string& videoPath, const std::string& suffix) {
  return basePath(videoPath) + suffix;
}

}  // namespace shotscene_internal
