/*
 * Builds the chapter XML as plain text, one atom per chapter in the order given. The times go
 * through clockText, the same helper the CSV table uses.
 */
#include "output/export_matroska_chapters.h"

#include "output/xml_text.h"
#include "output/time_text.h"

namespace shotscene_internal {

std::string exportMatroskaChapters(const std::vector<Chapter>& chapters) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE Chapters SYSTEM \"matroskachapters.dtd\">\n"
      "<Chapters>\n"
      "  <EditionEntry>\n";
  for (const Chapter& chapter : chapters) {
    text += "    <ChapterAtom>\n";
    text += "      <ChapterTimeStart>" + clockText(chapter.startSeconds) + "</ChapterTimeStart>\n";
    text += "      <ChapterTimeEnd>" + clockText(chapter.endSeconds) + "</ChapterTimeEnd>\n";
    text += "      <ChapterDisplay>\n";
    // The title is the only text here that may hold characters such as & or <, which would break
    // the document unescaped.
    text += "        <ChapterString>" + xmlEscaped(chapter.title) + "</ChapterString>\n";
    text += "        <ChapterLanguage>eng</ChapterLanguage>\n";
    text += "      </ChapterDisplay>\n";
    text += "    </ChapterAtom>\n";
  }
  // With no chapters this closes an edition that holds no atoms.
  return text + "  </EditionEntry>\n</Chapters>\n";
}

}  // namespace shotscene_internal
