#pragma once
// What the editors' project formats say of the video file itself: where it
// lies and what its streams hold.
#include <string>

#include "video/stream_layout.h"

namespace shotscene_internal {

struct ExportMedia {
  std::string absolutePath;  // from the working folder, dot segments taken out
  StreamLayout layout;
};

ExportMedia exportMedia(const std::string& videoPath);

}  // namespace shotscene_internal
