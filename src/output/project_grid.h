#pragma once
// Where each shot or scene lies on an editor's timeline: the grid of the
// video's nominal rate, each edge at the grid frame nearest its real time, so
// that a span of a variable-rate video is as long on the timeline as it
// plays. The timeline mirrors the video: a span starts on the timeline where
// it starts in the video. Confirmed gradual transitions join the two spans
// whose border lies in their window.
#include <cstddef>
#include <string>
#include <vector>

#include "output/export_table.h"
#include "output/export_timecode.h"

// A rate as an exact fraction: `frames` frames every `seconds` seconds (30000/1001).
struct GridRate {
  long long frames = 25;
  long long seconds = 1;
};

// One span, in grid frames from the video's first frame.
struct ProjectSpan {
  long long sourceIn = 0;     // where it starts in the video
  long long duration = 0;     // at least one
  long long recordStart = 0;  // where it starts on the timeline
};

// A gradual transition read from the transitions file: its window's frames.
struct TransitionWindow {
  int firstFrame = 0;  // 1-based
  int lastFrame = 0;   // inclusive
  bool wipe = false;   // the change sweeps across the picture
};

// A transition on the timeline, centred on the border of spans
// incoming - 1 and incoming and lying within both.
struct ProjectTransition {
  std::size_t incoming = 0;
  long long recordStart = 0;
  long long duration = 0;
  bool wipe = false;
};

// Where a scene of the scene table starts, on a shot export: the span it
// starts in and the grid frame of its first frame in the video.
struct ProjectSceneMark {
  std::size_t span = 0;
  long long sourceFrame = 0;
  int scene = 0;  // its number
};

struct ProjectGrid {
  GridRate rate;
  TimecodeRate timecode;              // how the labels count
  long long startTimecodeFrames = 0;  // the label of the video's first frame, in grid frames
  long long assetFrames = 0;          // the whole video's length on the grid
  std::vector<ProjectSpan> spans;        // one per table item
  std::vector<ProjectTransition> transitions;  // in timeline order
  std::vector<ProjectSceneMark> sceneMarks;    // in timeline order
};

// frameSeconds: each frame's presentation time in decode order (empty when
// unknown: then frame n lies at grid frame n - 1). The video runs to the
// later of its last timed frame and the table's last frame.
ProjectGrid projectGrid(const ExportTable& table, const ExportVideo& video,
                      const std::vector<double>& frameSeconds,
                      const std::vector<TransitionWindow>& transitions);

// "<base>_transitions.csv" beside the video, its confirmed gradual rows; none
// when there is no such file.
ExportProblem loadTransitionWindows(const std::string& videoPath,
                                    std::vector<TransitionWindow>& transitions);
