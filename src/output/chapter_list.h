#pragma once
// The chapters of a video: one per scene (or shot), from the time its first
// frame is shown to the time its last frame ends, titled "Scene N" ("Shot N").
#include <string>
#include <vector>

#include "output/export_table.h"

namespace shotscene_internal {

struct Chapter {
  double startSeconds = 0;
  double endSeconds = 0;
  std::string title;
};

// A chapter per item, titled by the label ("Scene", "Shot") and the item's
// number, timed by the video's export timing.
std::vector<Chapter> chapterList(const std::vector<ExportItem>& items, const std::string& label,
                                 const ExportVideo& video);

}  // namespace shotscene_internal
