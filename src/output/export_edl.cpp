/*
 * Writes two event lists on the nominal timecode grid: the items as cuts, and the scenes as
 * markers one frame long. Both ask gridPlacements for a placement per item, in the same order as
 * the items, and turn its frame counts into text with gridTimecode. The frame code mode in the
 * heading comes from the same rate as the timecodes. Names from outside pass through oneLine,
 * since a line break in one would break the list's line structure.
 */
#include "output/export_edl.h"

#include <cctype>
#include <cstdio>

#include "output/export_timing.h"
#include "output/outside_text.h"

namespace shotscene_internal {

namespace {

constexpr std::size_t kReelLength = 8;

// Cuts at the first dot, so "a.b.mp4" gives "a" and ".mp4" gives nothing; a name without a dot is
// kept whole.
std::string stem(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

}  // namespace

// Works byte by byte, so a letter of two UTF-8 bytes becomes two underscores. "holiday-2024.mp4"
// gives "HOLIDAY_", cut at eight.
std::string edlReelName(const std::string& fileName) {
  std::string reel;
  for (unsigned char c : stem(fileName)) {
    if (reel.size() == kReelLength) break;
    // c is unsigned because isalnum and toupper are undefined for negative values, and the 0x80
    // limit keeps bytes outside ASCII out whatever the locale says.
    reel += std::isalnum(c) && c < 0x80 ? static_cast<char>(std::toupper(c)) : '_';
  }
  return reel.empty() ? "AX" : reel;
}

std::string exportEdl(const ExportTable& table, const ExportVideo& video) {
  const TimecodeRate& rate = video.timing.timecodeRate;
  std::string text = "TITLE: " + oneLine(stem(video.fileName)) + "\n";
  text += rate.dropFrame ? "FCM: DROP FRAME\n" : "FCM: NON-DROP FRAME\n";
  const std::string& reel = video.reel;
  const std::string label = itemLabel(table);
  const std::vector<GridPlacement> placements = gridPlacements(video.timing, table.items);
  for (std::size_t i = 0; i < table.items.size(); ++i) {
    const ExportItem& item = table.items[i];
    const GridPlacement& placed = placements[i];
    const std::string sourceIn = gridTimecode(video.timing, placed.sourceIn);
    // Out points are the frame after the last one shown: a span starting at 100 and lasting 24
    // frames ends at 124.
    const std::string sourceOut = gridTimecode(video.timing, placed.sourceIn + placed.duration);
    const std::string recordIn = gridTimecode(video.timing, placed.recordIn);
    const std::string recordOut = gridTimecode(video.timing, placed.recordIn + placed.duration);
    char event[160];
    // The widths are least widths: item 7 prints as 007 and item 1000 keeps its four digits, while
    // a short reel name is filled up with spaces so that the columns line up.
    std::snprintf(event, sizeof event, "\n%03d  %-8s V     C        %s %s %s %s\n", item.number,
                  reel.c_str(), sourceIn.c_str(), sourceOut.c_str(), recordIn.c_str(), recordOut.c_str());
    text += event;
    text += "* FROM CLIP NAME: " + oneLine(video.fileName) + "\n";
    text += "* COMMENT: " + label + " " + std::to_string(item.number);
    if (item.scene > 0) text += ", scene " + std::to_string(item.scene);
    text += "\n";
  }
  return text;
}

std::string exportSceneMarkers(const ExportTable& table, const ExportVideo& video) {
  const ExportTiming& timing = video.timing;
  std::string text = "TITLE: " + oneLine(stem(video.fileName)) + " scenes\n";
  text += timing.timecodeRate.dropFrame ? "FCM: DROP FRAME\n" : "FCM: NON-DROP FRAME\n";
  const std::vector<ExportItem>& scenes = sceneItemsOf(table);
  const std::vector<GridPlacement> placements = gridPlacements(timing, scenes);
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    const std::string in = gridTimecode(timing, placements[i].recordIn);
    // The event lasts one frame whatever the scene's length; the length itself goes into the |D:
    // field below.
    const std::string out = gridTimecode(timing, placements[i].recordIn + 1);
    char event[160];
    // The record times stand in the source columns too, as a marker points at a place on the
    // timeline and not at footage.
    std::snprintf(event, sizeof event, "\n%03d  001      V     C        %s %s %s %s\n", scenes[i].number, in.c_str(),
                  out.c_str(), in.c_str(), out.c_str());
    text += event;
    text += " |C:ResolveColorBlue |M:Scene " + std::to_string(scenes[i].number) +
            " |D:" + std::to_string(placements[i].duration) + "\n";
  }
  return text;
}

}  // namespace shotscene_internal
