#pragma once
// The chapters of a video: one per scene (or shot), from the time its first
// frame is shown to the time its last frame ends, titled "Scene N" ("Shot N").
#include <string>
#include <vector>

#include "output/export_table.h"

struct Chapter {
  double startSeconds = 0;
  double endSeconds = 0;
  std::string title;
};

// A chapter per item, titled by the label ("Scene", "Shot") and the item's number.
std::vector<Chapter> chapterList(const std::vector<ExportItem>& items, const std::string& label,
                                 const ExportVideo& video);

// The seconds in whole units of the format (1000 a second, 1 000 000 000),
// rounded up: a player that seeks to a chapter's start then shows its first
// frame, never the last frame of the chapter before. A time a hair above a
// whole unit (the error of a double) counts as that unit.
long long chapterUnits(double seconds, long long unitsPerSecond);
