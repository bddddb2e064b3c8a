#include "output/chapter_list.h"

#include <algorithm>
#include <cmath>

#include "output/span_seconds.h"

std::vector<Chapter> chapterList(const std::vector<ExportItem>& items, const std::string& label,
                                 const ExportVideo& video) {
  std::vector<Chapter> chapters;
  for (const ExportItem& item : items) {
    const SpanSeconds span = spanSeconds(item, video);
    chapters.push_back({span.start, span.end, label + " " + std::to_string(item.number)});
  }
  return chapters;
}

long long chapterUnits(double seconds, long long unitsPerSecond) {
  const double units = seconds * static_cast<double>(unitsPerSecond);
  const double hair = std::max(1e-6, std::fabs(units) * 1e-14);
  return static_cast<long long>(std::ceil(units - hair));
}
