#pragma once
// The chapters as a WebVTT file for <track kind="chapters"> beside an HTML
// video: a cue each, numbered, times to the millisecond, its title as one
// line of cue text in which no markup and no arrow can start.
#include <string>
#include <vector>

#include "output/chapter_list.h"

namespace shotscene_internal {

std::string exportWebvttChapters(const std::vector<Chapter>& chapters);

}  // namespace shotscene_internal
