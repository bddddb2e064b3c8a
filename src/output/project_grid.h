#pragma once
// What the editors' project formats lay on their timeline: each shot or
// scene where the export timing places it on the grid of the nominal rate
// (the timeline mirrors the video), the whole video's length there, the
// confirmed gradual transitions across the borders their windows hold, and
// where each scene starts.
#include <cstddef>
#include <vector>

#include "output/export_table.h"
#include "output/export_timing.h"

namespace shotscene_internal {

// A confirmed gradual transition on the timeline, where the transitions
// file puts it: across the border of items incoming - 1 and incoming.
struct ProjectTransition {
  std::size_t incoming = 0;
  long long recordStart = 0;
  long long duration = 0;
  bool wipe = false;
};

// Where a scene of the scene table starts, on a shot export: the item it
// starts in and the grid frame of its first frame in the video.
struct ProjectSceneMark {
  std::size_t item = 0;
  long long sourceFrame = 0;
  int scene = 0;  // its number
};

struct ProjectGrid {
  FrameRate rate;                     // the nominal rate, the grid
  TimecodeRate timecode;              // how the labels count
  long long startTimecodeFrames = 0;  // the label of the video's first frame, in grid frames
  long long assetFrames = 0;          // the whole video's length on the grid
  std::vector<GridPlacement> placements;    // one per table item
  std::vector<ProjectTransition> transitions;  // in timeline order
  std::vector<ProjectSceneMark> sceneMarks;    // in timeline order
};

// The video runs to the later of its last timed frame and the table's last
// frame; the transitions are those of table.transitions.
ProjectGrid projectGrid(const ExportTable& table, const ExportTiming& timing);

}  // namespace shotscene_internal
