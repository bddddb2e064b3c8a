#include "output/export_timecode.h"

#include <cmath>
#include <cstdio>

namespace shotscene_internal {

namespace {

// Rates of the 1000/1001 family, for which players and editors expect the exact fraction.
constexpr int kNtscBases[] = {24, 30, 48, 60, 120};
constexpr double kRateTolerance = 0.001;

}  // namespace

TimecodeRate timecodeRate(float fps) {
  TimecodeRate rate;
  for (int base : kNtscBases) {
    const double ntsc = base * 1000.0 / 1001.0;
    if (std::fabs(fps - ntsc) < kRateTolerance) {
      rate.framesPerSecond = base;
      rate.exactRate = ntsc;
      // Only the 30 and 60 families drop labels; 23.976 counts 24 plainly.
      rate.dropFrame = base == 30 || base == 60;
      return rate;
    }
  }
  const long nominal = std::lround(fps);
  rate.framesPerSecond = nominal < 1 ? 1 : static_cast<int>(nominal);
  rate.exactRate = std::fabs(fps - nominal) < kRateTolerance ? static_cast<double>(nominal)
                                                             : static_cast<double>(fps);
  return rate;
}

double edgeSeconds(long long edge, float fps) {
  return static_cast<double>(edge) / static_cast<double>(fps);
}

std::string secondsText(double seconds) {
  const long long millis = std::llround(seconds * 1000);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%lld.%03lld", millis / 1000, millis % 1000);
  return buffer;
}

std::string timecodeText(long long edge, const TimecodeRate& rate) {
  const long long perSecond = rate.framesPerSecond;
  long long label = edge;
  if (rate.dropFrame) {
    // Labels :00 and :01 (four at 60) of every minute are skipped, except in
    // every tenth minute, so that the label keeps to the wall clock.
    const long long dropped = perSecond / 15;
    const long long perMinute = perSecond * 60 - dropped;
    const long long perTenMinutes = perSecond * 600 - 9 * dropped;
    const long long tens = edge / perTenMinutes;
    const long long rest = edge % perTenMinutes;
    label += 9 * dropped * tens;
    if (rest > dropped) label += dropped * ((rest - dropped) / perMinute);
  }
  const long long frames = label % perSecond;
  const long long totalSeconds = label / perSecond;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld%c%02lld", totalSeconds / 3600,
                totalSeconds / 60 % 60, totalSeconds % 60, rate.dropFrame ? ';' : ':', frames);
  return buffer;
}

bool timecodeEdge(const std::string& text, const TimecodeRate& rate, long long& edge, bool& dropFrame) {
  // Hours of one digit or more, then two digits each for minutes, seconds and frames.
  const std::size_t hoursEnd = text.find(':');
  if (hoursEnd == std::string::npos || hoursEnd == 0 || hoursEnd > 4 || text.size() != hoursEnd + 9) return false;
  long long fields[4] = {0, 0, 0, 0};
  std::size_t at = 0;
  for (int f = 0; f < 4; ++f) {
    const std::size_t end = f == 0 ? hoursEnd : at + 2;
    for (std::size_t i = at; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      fields[f] = fields[f] * 10 + (text[i] - '0');
    }
    if (f < 3) {
      const char separator = text[end];
      if (f < 2 ? separator != ':' : std::string(":;.,").find(separator) == std::string::npos) return false;
      if (f == 2) dropFrame = separator != ':';
    }
    at = end + 1;
  }
  const long long perSecond = rate.framesPerSecond;
  const long long minutes = fields[0] * 60 + fields[1];
  if (fields[1] >= 60 || fields[2] >= 60 || fields[3] >= perSecond) return false;
  long long label = (minutes * 60 + fields[2]) * perSecond + fields[3];
  if (dropFrame) {
    if (perSecond % 30 != 0 || !(std::fabs(rate.exactRate - perSecond * 1000.0 / 1001.0) < 1e-6)) return false;
    const long long droppedPerMinute = perSecond / 15;
    // The labels every minute but each tenth begins without.
    if (fields[1] % 10 != 0 && fields[2] == 0 && fields[3] < droppedPerMinute) return false;
    label -= droppedPerMinute * (minutes - minutes / 10);
  }
  edge = label;
  return true;
}

}  // namespace shotscene_internal
