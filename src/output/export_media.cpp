/*
 * Makes the path absolute as text only, without following symbolic links, and reads the stream
 * layout through the path as given.
 */
#include "output/export_media.h"

#include <filesystem>

namespace shotscene_internal {

ExportMedia exportMedia(const std::string& videoPath) {
  ExportMedia media;
  media.absolutePath = std::filesystem::absolute(videoPath).lexically_normal().string();
  media.layout = videoStreamLayout(videoPath);
  return media;
}

}  // namespace shotscene_internal
