#pragma once
// The one line on standard error that says what failed and why, beside the
// console line on standard output that the run prints anyway:
// "clip.mp4: no video stream", "clip_shots.txt: Permission denied"; control
// characters in either are shown as '?' ("new?line.mp4"), as in the run's last line.
#include <string>

namespace shotscene_internal {

void printFailureLine(const std::string& subject, const std::string& reason);

}  // namespace shotscene_internal
