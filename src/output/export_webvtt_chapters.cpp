#include "output/export_webvtt_chapters.h"

#include "output/outside_text.h"
#include "output/time_text.h"

namespace shotscene_internal {

namespace {

// A chapter's name is one line: a line break would end the cue at a blank
// line, '<' and '&' would start markup, "-->" a timing line.
std::string cueText(const std::string& title) {
  std::string text;
  for (char c : oneLine(validUtf8(title))) {
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      default: text += c;
    }
  }
  return text;
}

}  // namespace

std::string exportWebvttChapters(const std::vector<Chapter>& chapters) {
  std::string text = "WEBVTT\n";
  for (std::size_t c = 0; c < chapters.size(); ++c) {
    text += "\n" + std::to_string(c + 1) + "\n";
    text += clockText(chapters[c].startSeconds) + " --> " + clockText(chapters[c].endSeconds) + "\n";
    text += cueText(chapters[c].title) + "\n";
  }
  return text;
}

}  // namespace shotscene_internal
