#include "output/export_ffmeta.h"

#include <cmath>

#include "output/outside_text.h"

namespace shotscene_internal {

namespace {

// The file's reader takes the byte after a backslash as it is: these would
// otherwise split a key from its value, start a comment or end the line. A
// zero byte would end the line too; it cannot stand in a title at all.
std::string ffmetaValue(const std::string& text) {
  std::string escaped;
  for (char c : validUtf8(text)) {
    if (c == '\0') {
      escaped += "\xef\xbf\xbd";
      continue;
    }
    if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n' || c == '\r') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Milliseconds, the nearest, as the other chapter files round them.
long long milliseconds(double seconds) { return std::llround(seconds * 1000); }

}  // namespace

std::string exportFfmeta(const std::vector<Chapter>& chapters) {
  std::string text = ";FFMETADATA1\n";
  for (const Chapter& chapter : chapters) {
    text += "\n[CHAPTER]\nTIMEBASE=1/1000\n";
    text += "START=" + std::to_string(milliseconds(chapter.startSeconds)) + "\n";
    text += "END=" + std::to_string(milliseconds(chapter.endSeconds)) + "\n";
    text += "title=" + ffmetaValue(chapter.title) + "\n";
  }
  return text;
}

}  // namespace shotscene_internal
