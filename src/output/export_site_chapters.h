#pragma once
// The chapters as video sites read them from a video's description: a line
// each, "0:00 Scene 1", the time in whole seconds ("M:SS", "H:MM:SS" from an
// hour on), the first at 0:00.
#include <string>
#include <vector>

#include "output/chapter_list.h"

namespace shotscene_internal {

std::string exportSiteChapters(const std::vector<Chapter>& chapters);

// Why a video site would show no chapters from that list, which it does
// unless there are at least three, each at least ten seconds long; empty
// when it would show them.
std::string siteChaptersProblem(const std::vector<Chapter>& chapters);

}  // namespace shotscene_internal
