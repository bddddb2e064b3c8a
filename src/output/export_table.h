#pragma once
// The shots or scenes an export writes, read from the tables beside the video
// and checked: whole frame numbers, in order, keyframes inside their span.
#include <string>
#include <vector>

#include "output/export_timing.h"

namespace shotscene_internal {

// One shot or scene.
struct ExportItem {
  int number = 0;              // 1-based, in table order
  int firstFrame = 0;          // 1-based
  int lastFrame = 0;           // inclusive
  std::vector<int> keyframes;  // three per shot, five per scene (0: none)
  int scene = 0;               // the scene a shot lies in; 0 when unknown
};

// One confirmed gradual transition at a border of the items exported.
struct ExportTransition {
  int border = 0;      // the last frame of the item it ends (1-based)
  int firstFrame = 0;  // its window, as the check left it
  int lastFrame = 0;
  bool wipe = false;   // a line sweeps across; otherwise a dissolve or fade
};

struct ExportTransitions {
  bool found = false;  // a table of this run was read
  std::vector<ExportTransition> gradual;  // in frame order, at most one a border
  // For standard error, when a timeline is written: where gradual
  // transitions come from, or why the table beside the video was ignored.
  // Empty when one was read.
  std::string note;
};

struct ExportTable {
  bool scenes = false;                // the items are scenes, not shots
  std::vector<ExportItem> items;
  std::vector<ExportItem> sceneItems; // the scene table beside a shot export, when there is one
  ExportTransitions transitions;      // from the transitions table (export_transitions.h)
};

// What the exports say about the video itself.
struct ExportVideo {
  std::string fileName;  // without its folders
  float fps = 0;         // as the analysis reads it
  ExportTiming timing;   // when each frame is shown; where items lie on the timelines
  bool hasSound = false; // an audio stream beside the video stream
  std::string reel = "AX";  // the EDL's reel: the common name for a file-based source
};

// What keeps an export from being written, and where: the program prints it
// as "subject: reason". No reason: nothing is wrong.
struct ExportProblem {
  std::string subject;  // the file or folder concerned
  std::string reason;
  bool empty() const { return reason.empty(); }
};

// Reads "<base>_shots.txt" (and "<base>_scenes.txt" when it exists) or, for
// scenes, "<base>_scenes.txt".
ExportProblem loadExportTable(const std::string& videoPath, bool scenes, ExportTable& table);

// The shots of "<base>_shots.txt" alone, checked as above; for a scene
// export, whose own table holds no shot borders.
ExportProblem loadShotItems(const std::string& videoPath, std::vector<ExportItem>& shots);

// The scenes: the items of a scene export, the scene table beside a shot export.
const std::vector<ExportItem>& sceneItemsOf(const ExportTable& table);

// "Shot" or "Scene".
std::string itemLabel(const ExportTable& table);

}  // namespace shotscene_internal
