#include "output/export_site_chapters.h"

#include <algorithm>
#include <cmath>

#include "output/outside_text.h"
#include "output/time_text.h"

namespace shotscene_internal {

namespace {

constexpr std::size_t kLeastChapters = 3;
constexpr double kLeastSeconds = 10;

// Whole seconds, rounded down so that a chapter never starts after its
// first frame; the first at 0:00 as the sites ask.
std::vector<long long> listedSeconds(const std::vector<Chapter>& chapters) {
  std::vector<long long> seconds;
  for (const Chapter& chapter : chapters) {
    seconds.push_back(seconds.empty() ? 0 : static_cast<long long>(std::floor(chapter.startSeconds)));
  }
  return seconds;
}

}  // namespace

std::string exportSiteChapters(const std::vector<Chapter>& chapters) {
  const std::vector<long long> seconds = listedSeconds(chapters);
  std::string text;
  for (std::size_t c = 0; c < chapters.size(); ++c) {
    text += durationText(static_cast<double>(seconds[c])) + " " + oneLine(validUtf8(chapters[c].title)) + "\n";
  }
  return text;
}

std::string siteChaptersProblem(const std::vector<Chapter>& chapters) {
  if (chapters.empty()) return "no chapters";
  const std::vector<long long> seconds = listedSeconds(chapters);
  // Each chapter lasts from its listed time to the next one's, the last to the end of the video.
  double shortest = chapters.back().endSeconds - static_cast<double>(seconds.back());
  for (std::size_t c = 0; c + 1 < seconds.size(); ++c) {
    shortest = std::min(shortest, static_cast<double>(seconds[c + 1] - seconds[c]));
  }
  if (chapters.size() >= kLeastChapters && shortest >= kLeastSeconds) return "";
  const long long shortestWhole = static_cast<long long>(std::floor(std::max(shortest, 0.0)));
  return "video sites show chapters only when there are at least 3, each at least 10 seconds "
         "long; these are " +
         std::to_string(chapters.size()) + (chapters.size() == 1 ? " chapter" : " chapters") +
         ", the shortest " + std::to_string(shortestWhole) +
         (shortestWhole == 1 ? " second" : " seconds") + " long";
}

}  // namespace shotscene_internal
