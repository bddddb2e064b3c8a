#pragma once
// A name as a person may see it on standard error: a file name may hold
// control characters, which on a terminal would act (end the line, move the
// cursor, retitle the window) instead of showing. They are shown escaped, as
// shotscene-batch shows them: \n, \t, \r, \xNN, and \u0080 to \u009f for the
// C1 controls; everything else stays byte for byte.
#include <string>

std::string shownOnTerminal(const std::string& text);
