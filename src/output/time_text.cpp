/*
 * Turns seconds, or a frame number and rate, into the text of several time formats. The clock
 * formats share one helper for whole seconds, while the subtitle time is joined from separately
 * padded fields. Rounding happens at a different step in each, so they are not interchangeable.
 */
#include "output/time_text.h"

#include <cmath>
#include <cstdio>

namespace shotscene_internal {

namespace {

// "HH:MM:SS" of whole seconds.
std::string hoursMinutesSeconds(long long total) {
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

// Players only read the subtitle text, so its digits are what count.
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

std::string clockText(double seconds) {
  // Rounding once, before the split, lets the carry reach the minutes: 59.9996 becomes 60000 ms
  // and "00:01:00.000".
  const long long millis = std::llround(seconds * 1000);
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%03lld", millis % 1000);
  return hoursMinutesSeconds(millis / 1000) + fraction;
}

std::string wholeClockText(double seconds) {
  return hoursMinutesSeconds(seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0);
}

std::string hundredthsClockText(double seconds) {
  // Written as a negation so that NaN becomes 0 too.
  if (!(seconds > 0)) seconds = 0;
  const double rest = seconds - 60.0 * std::floor(seconds / 60.0);
  char text[64];
  // Floored before printing, as "%.2f" alone would round up: 125.678 leaves 5.678, shown as
  // "05.67" after the "00:02:" kept below.
  std::snprintf(text, sizeof text, "%s%.2f", rest < 10 ? "0" : "", std::floor(rest * 100) / 100);
  return wholeClockText(seconds).substr(0, 6) + text;
}

std::string durationText(double seconds) {
  // The layout is chosen after rounding, so 3599.6 gives "1:00:00" and not "60:00".
  const long total = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

std::string subtitleTime(double frameNumber, float fps) {
  const double t = frameNumber / static_cast<double>(fps);
  const int hours = static_cast<int>(std::floor(static_cast<float>(t / 3600)));
  const int minutes = static_cast<int>(std::floor(static_cast<float>(t / 60 - 60 * hours)));
  // Frame 1500 at 25 fps is 60 seconds: hours 0, minutes 1, remainder 0, so "00:01:00.000".
  const float seconds = static_cast<float>(t - 60 * (60 * hours + minutes));
  return twoDigitField(hours) + twoDigitField(minutes) + secondsField(seconds);
}

}  // namespace shotscene_internal
