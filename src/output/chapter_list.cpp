/*
 * Walks the items in the order given and makes one chapter of each, its times taken from the
 * item's first and last frame under the video's export timing; no items give no chapters.
 */
#include "output/chapter_list.h"

namespace shotscene_internal {

std::vector<Chapter> chapterList(const std::vector<ExportItem>& items, const std::string& label,
                                 const ExportVideo& video) {
  std::vector<Chapter> chapters;
  for (const ExportItem& item : items) {
    chapters.push_back({frameStartSeconds(video.timing, item.firstFrame), frameEndSeconds(video.timing, item.lastFrame),
                        label + " " + std::to_string(item.number)});
  }
  return chapters;
}

}  // namespace shotscene_internal
