/*
 * Builds a subtitle file from frame spans: subtitleTimelineText writes one block per span and
 * calls subtitleTime for both ends, and writeSubtitleTimeline hands the finished text to
 * replaceFile. Nothing is kept between calls.
 */
#include "output/subtitle_timeline.h"

#include <cmath>
#include <cstdio>

#include "output/replace_file.h"

namespace {

// Hours and minutes are floored after rounding to float and the seconds are
// the float remainder; players only read the text, so its digits are what count.
std::string twoDigitField(int value) {
  char buffer[32];
  if (value < 10) {
    std::snprintf(buffer, sizeof buffer, "%d%d%s", 0, value, ":");
  } else {
    std::snprintf(buffer, sizeof buffer, "%d%s", value, ":");
  }
  return buffer;
}

std::string secondsField(float seconds) {
  char buffer[64];
  if (seconds < 10.0) {
    std::snprintf(buffer, sizeof buffer, "%d%.3f", 0, seconds);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  }
  return buffer;
}

}  // namespace

// Frame 93750 at 25 fps is 3750 seconds: 1 hour, then floor(62.5 - 60) = 2 minutes, then 3750 - 60
// * 62 = 30 seconds, giving "01:02:30.000". The rate must not be zero.
std::string subtitleTime(double frameNumber, float fps) {
  const double t = frameNumber / static_cast<double>(fps);
  const int hours = static_cast<int>(std::floor(static_cast<float>(t / 3600)));
  const int minutes = static_cast<int>(std::floor(static_cast<float>(t / 60 - 60 * hours)));
  const float seconds = static_cast<float>(t - 60 * (60 * hours + minutes));
  return twoDigitField(hours) + twoDigitField(minutes) + secondsField(seconds);
}

std::string subtitleTimelineText(const std::string& label, const std::vector<TimelineSpan>& spans, float fps) {
  std::string text;
  std::string labelText;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // The label grows within a group of five: the third block reads "Shot1 Shot2 Shot3 " and the
    // sixth starts again with "Shot6 ".
    if (i % 5 == 0) labelText.clear();
    labelText += label + std::to_string(i + 1) + " ";
    text += std::to_string(i + 1) + "\n";
    text += subtitleTime(spans[i].firstFrame, fps) + " --> " + subtitleTime(spans[i].lastFrame, fps) + "\n";
    // The empty line ends the block, which is how subtitle players tell one from the next.
    text += labelText + "\n\n";
  }
  return text;
}

bool writeSubtitleTimeline(const std::string& fileName, const std::string& label,
                           const std::vector<TimelineSpan>& spans, float fps) {
  return replaceFile(fileName, subtitleTimelineText(label, spans, fps)).empty();
}
