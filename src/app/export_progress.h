#pragma once
// What the export shows of its slow work on a terminal's standard error: one
// line per split file, redrawn in place as its frames go, and one line for
// the copy with chapters.
#include <string>

#include "output/chapter_copy.h"
#include "output/shot_split.h"

namespace shotscene_internal {

// "Shot 2/14 (frames 120-260): 37/141 frames", kept up to date, at most five
// times a second between its first and last frame; label is "Shot" or "Scene".
SplitProgress splitProgressLine(const std::string& label, std::size_t count);

// "Copying the video with its chapters: 420/1500 frames" for a video of frames frames.
std::function<void(long long framesDone, bool ended)> copyProgressLine(long long frames);

}  // namespace shotscene_internal
