/*
 * Writes each span as a number line, a time line, a label line and a blank line.
 */
#include "output/subtitle_timeline.h"

namespace shotscene_internal {

std::string subtitleTimelineText(const std::string& label, const std::vector<TimelineSpan>& spans, float fps) {
  std::string text;
  std::string labelText;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // Labels pile up within a group: block 3 shows "Shot1 Shot2 Shot3 ", block 6 restarts with
    // "Shot6 ".
    if (i % 5 == 0) labelText.clear();
    labelText += label + std::to_string(i + 1) + " ";
    text += std::to_string(i + 1) + "\n";
    text += subtitleTime(spans[i].firstFrame, fps) + " --> " + subtitleTime(spans[i].lastFrame, fps) + "\n";
    text += labelText + "\n\n";
  }
  return text;
}

}  // namespace shotscene_internal
