/*
 * Words the closing line of a run and puts it on standard error. printRunSummary looks for a
 * terminal first and only then has runSummaryText build the line, whose names go through
 * shownOnTerminal so that control characters in them can't act.
 */
#include "app/run_summary.h"

#include <unistd.h>

#include <cstdio>

#include "app/terminal_text.h"
#include "output/result_names.h"

namespace shotscene_internal {

namespace {

// "1 shot", "2 shots".
std::string counted(long count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// "14.2 s", "3 min 05 s", "1 h 02 min".
std::string durationText(double seconds) {
  char text[64];
  // Written as a negation so that NaN, which fails every comparison, becomes 0 as negative times
  // do.
  if (!(seconds >= 0)) seconds = 0;
  // The limits lie where rounding would carry: 59.97 would print as "60.0 s", so it takes the next
  // form and reads "1 min 00 s".
  if (seconds < 59.95) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (seconds < 3599.5) {
    const long whole = static_cast<long>(seconds + 0.5);
    std::snprintf(text, sizeof text, "%ld min %02ld s", whole / 60, whole % 60);
  } else {
    // Rounded to whole minutes before the split, so the minutes stay below 60: 3599.5 s becomes 60
    // minutes, "1 h 00 min".
    const long minutes = static_cast<long>(seconds / 60 + 0.5);
    std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / 60, minutes % 60);
  }
  return text;
}

}  // namespace

std::string runSummaryText(const std::string& videoPath, const RunCounts& counts, double seconds,
                           const std::string& pageName) {
  std::string text = counted(counts.shots, "shot") + ", " + counted(counts.scenes, "scene") + ", " +
                     counted(counts.frames, "frame") + " in " + durationText(seconds) + "; results beside " +
                     shownOnTerminal(videoPath) + " as " + shownOnTerminal(basePath(videoPath)) + "_*";
  if (!pageName.empty()) text += ", page " + shownOnTerminal(pageName);
  return text;
}

void printRunSummary(const std::string& videoPath, const RunCounts& counts, double seconds,
                     const std::string& pageName) {
  if (!isatty(STDERR_FILENO)) return;
  const std::string line = runSummaryText(videoPath, counts, seconds, pageName) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace shotscene_internal
