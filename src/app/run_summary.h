#pragma once
// The one line that ends a run on a terminal: what was found and where the
// results are, e.g. "42 shots, 7 scenes, 6705 frames in 14.2 s; results
// beside /data/clip.mp4 as /data/clip_*". Only standard error, and only when
// it is a terminal: scripts and pipes see nothing new.
#include <string>

namespace shotscene_internal {

// What a completed run wrote: the frames, shots and scenes of its tables.
struct RunCounts {
  int frames = 0;
  int shots = 0;
  int scenes = 0;
};

// pageName, when not empty, names the report's page as well.
std::string runSummaryText(const std::string& videoPath, const RunCounts& counts, double seconds,
                           const std::string& pageName = "");

// Writes the line when standard error is a terminal; nothing otherwise.
void printRunSummary(const std::string& videoPath, const RunCounts& counts, double seconds,
                     const std::string& pageName = "");

}  // namespace shotscene_internal
