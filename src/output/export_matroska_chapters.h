#pragma once
// The chapters as Matroska's chapter XML, which mkvmerge --chapters takes:
// one edition, a ChapterAtom each with its start and end to the millisecond
// and its title in a ChapterDisplay.
#include <string>
#include <vector>

#include "output/chapter_list.h"

namespace shotscene_internal {

std::string exportMatroskaChapters(const std::vector<Chapter>& chapters);

}  // namespace shotscene_internal
