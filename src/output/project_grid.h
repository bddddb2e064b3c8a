#pragma once
// What the editors' project formats lay on their timeline: each shot or
// scene where the export timing places it on the grid of the nominal rate
// (the timeline mirrors the video), the whole video's length there, the
// confirmed gradual transitions across the borders their windows hold, and
// where each scene starts.
#include <cstddef>
#include <string>
#include <vector>

#include "output/export_table.h"
#include "output/export_timing.h"

// A gradual transition read from the transitions file: its window's frames.
struct TransitionWindow {
  int firstFrame = 0;  // 1-based
  int lastFrame = 0;   // inclusive
  bool wipe = false;   // the change sweeps across the picture
};

// A transition on the timeline, centred on the border of items
// incoming - 1 and incoming and lying within both.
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

// The video runs to the later of its last timed frame and the table's last frame.
ProjectGrid projectGrid(const ExportTable& table, const ExportTiming& timing,
                        const std::vector<TransitionWindow>& transitions);

// "<base>_transitions.csv" beside the video, its confirmed gradual rows; none
// when there is no such file, and none, with the problem, when it cannot be
// read.
ExportProblem loadTransitionWindows(const std::string& videoPath,
                                    std::vector<TransitionWindow>& transitions);
