#include "output/export_media.h"

#include <filesystem>

ExportMedia exportMedia(const std::string& videoPath) {
  ExportMedia media;
  media.absolutePath = std::filesystem::absolute(videoPath).lexically_normal().string();
  media.layout = videoStreamLayout(videoPath);
  return media;
}
