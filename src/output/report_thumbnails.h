#pragma once
// Frames of a video as small JPEG images inlined in the report page, taken in
// one forward pass.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "video/analysed_video.h"

namespace shotscene_internal {

// 0-based frame position -> the frame as a JPEG 160 pixels wide (fitted into
// 320 pixels' height where it is taller than 1:2), in base64.
using Thumbnails = std::map<int, std::string>;

// Nothing, with the standing, when the video is no longer the one analysed
// or cannot be opened; a position whose frame cannot be read is left out.
// When stop becomes true the pass ends early, the later positions left out.
std::optional<Thumbnails> makeThumbnails(const AnalysedVideo& video, const std::vector<int>& positions,
                                         const std::function<bool()>& stop = {},
                                         VideoStanding* standing = nullptr);

// Standard base64 with padding, as a data URL carries it.
std::string base64(const std::string& bytes);

}  // namespace shotscene_internal
