#include "output/export_matroska_chapters.h"

#include <cstdio>

#include "output/outside_text.h"

namespace {

constexpr long long kNanoseconds = 1000000000;

// "HH:MM:SS.nnnnnnnnn"; hours widen past 99.
std::string chapterTime(double seconds) {
  const long long units = chapterUnits(seconds, kNanoseconds);
  const long long whole = units / kNanoseconds;
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%09lld", whole / 3600, whole / 60 % 60,
                whole % 60, units % kNanoseconds);
  return text;
}

}  // namespace

std::string exportMatroskaChapters(const std::vector<Chapter>& chapters) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE Chapters SYSTEM \"matroskachapters.dtd\">\n"
      "<Chapters>\n"
      "  <EditionEntry>\n";
  for (const Chapter& chapter : chapters) {
    text += "    <ChapterAtom>\n";
    text += "      <ChapterTimeStart>" + chapterTime(chapter.startSeconds) + "</ChapterTimeStart>\n";
    text += "      <ChapterTimeEnd>" + chapterTime(chapter.endSeconds) + "</ChapterTimeEnd>\n";
    text += "      <ChapterDisplay>\n";
    text += "        <ChapterString>" + escapeXml(chapter.title) + "</ChapterString>\n";
    text += "        <ChapterLanguage>eng</ChapterLanguage>\n";
    text += "      </ChapterDisplay>\n";
    text += "    </ChapterAtom>\n";
  }
  return text + "  </EditionEntry>\n</Chapters>\n";
}
