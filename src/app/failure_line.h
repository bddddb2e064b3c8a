#pragma once
// The one line on standard error that says what failed and why, beside the
// console line on standard output that the run prints anyway:
// "clip.mp4: no video stream", "clip_shots.txt: Permission denied"; control
// characters in either are shown escaped ("new\nline.mp4").
#include <string>

void printFailureLine(const std::string& subject, const std::string& reason);
