#pragma once
// The shot side of a run: video -> "<base>_shots.txt" and "<base>_shots.srt"
// (and, asked for, the shot keyframe images).
#include <string>

constexpr int kVideoUnusable = -3;
constexpr int kResultsNotWritten = -4;

// 0 when the shots were found and written; kVideoUnusable (after printing
// "Can not load video file") when the video cannot be opened or decoded or
// its frame rate is not usable; kResultsNotWritten (after printing "Can not
// write result files") when the shot table cannot be written next to the video.
int runShotSegmentation(const std::string& videoPath, bool shotKeyframes);
