#pragma once
// Times as the results and the screen write them, in one place. Each format
// keeps its own rounding, on which the bytes of some file depend; those that
// share a layout share its code.
#include <string>

namespace shotscene_internal {

// "HH:MM:SS.mmm", rounded to the millisecond; hours widen past 99. The
// exports' times.
std::string clockText(double seconds);

// "HH:MM:SS", whole seconds rounded down; none or negative as 0. The report
// page's times.
std::string wholeClockText(double seconds);

// "HH:MM:SS.ss", hundredths rounded down: where the report page says a shot starts.
std::string hundredthsClockText(double seconds);

// "M:SS", or "H:MM:SS" from an hour on, rounded to the second: the time a
// phase has taken and the time left, on the progress line.
std::string durationText(double seconds);

// The subtitle timelines' "HH:MM:SS.mmm" at the end of a 1-based frame
// (hours widen past 99): hours and minutes are floored after rounding to
// float and the seconds are the float remainder, so a time can show 60.000.
std::string subtitleTime(double frameNumber, float fps);

}  // namespace shotscene_internal
