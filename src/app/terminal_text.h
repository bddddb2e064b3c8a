#pragma once
// A name as a person may see it on standard error: a file name may hold
// control characters, which on a terminal would act (end the line, move the
// cursor, retitle the window) instead of showing. Each C0 or C1 control and
// DEL is shown as '?'; everything else stays byte for byte.
#include <string>

namespace shotscene_internal {

std::string shownOnTerminal(const std::string& text);

}  // namespace shotscene_internal
