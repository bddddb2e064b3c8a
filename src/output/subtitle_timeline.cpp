#include "output/subtitle_timeline.h"

#include <cstdio>

bool writeSubtitleTimeline(const std::string& fileName, const std::string& label,
                           const std::vector<TimelineSpan>& spans, float fps) {
  std::FILE* file = std::fopen(fileName.c_str(), "w");
  if (file == nullptr) return false;
  bool written = true;
  std::string labelText;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i % 5 == 0) labelText.clear();
    labelText += label + std::to_string(i + 1) + " ";
    if (std::fprintf(file, "%d\n", static_cast<int>(i + 1)) < 0 ||
        std::fprintf(file, "%s --> %s\n", subtitleTime(spans[i].firstFrame, fps).c_str(),
                     subtitleTime(spans[i].lastFrame, fps).c_str()) < 0 ||
        std::fprintf(file, "%s\n\n", labelText.c_str()) < 0) {
      written = false;
    }
  }
  return std::fclose(file) == 0 && written;
}
