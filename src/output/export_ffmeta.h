#pragma once
// The chapters as FFmpeg's metadata file (";FFMETADATA1"): a [CHAPTER]
// section each, times in milliseconds, its title escaped so that no title
// can end a line, start a comment or a key. ffmpeg muxes it into MP4 and
// Matroska with -i VIDEO -i FILE -map_chapters 1 -c copy.
#include <string>
#include <vector>

#include "output/chapter_list.h"

namespace shotscene_internal {

std::string exportFfmeta(const std::vector<Chapter>& chapters);

}  // namespace shotscene_internal
