#include "output/export_edl.h"

#include <cctype>
#include <cstdio>

#include "output/export_timecode.h"
#include "output/outside_text.h"

namespace {

constexpr std::size_t kReelLength = 8;

std::string stem(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

}  // namespace

std::string edlReelName(const std::string& fileName) {
  std::string reel;
  for (unsigned char c : stem(fileName)) {
    if (reel.size() == kReelLength) break;
    reel += std::isalnum(c) && c < 0x80 ? static_cast<char>(std::toupper(c)) : '_';
  }
  return reel.empty() ? "AX" : reel;
}

std::string exportEdl(const ExportTable& table, const ExportVideo& video) {
  const TimecodeRate rate = timecodeRate(video.fps);
  std::string text = "TITLE: " + oneLine(stem(video.fileName)) + "\n";
  text += rate.dropFrame ? "FCM: DROP FRAME\n" : "FCM: NON-DROP FRAME\n";
  const std::string reel = edlReelName(video.fileName);
  const std::string label = itemLabel(table);
  for (const ExportItem& item : table.items) {
    const std::string in = timecodeText(item.firstFrame - 1, rate);
    const std::string out = timecodeText(item.lastFrame, rate);
    char event[160];
    // Source and record alike: the list lays every span where it lies in the video.
    std::snprintf(event, sizeof event, "\n%03d  %-8s V     C        %s %s %s %s\n", item.number,
                  reel.c_str(), in.c_str(), out.c_str(), in.c_str(), out.c_str());
    text += event;
    text += "* FROM CLIP NAME: " + oneLine(video.fileName) + "\n";
    text += "* COMMENT: " + label + " " + std::to_string(item.number);
    if (item.scene > 0) text += ", scene " + std::to_string(item.scene);
    text += "\n";
  }
  return text;
}
