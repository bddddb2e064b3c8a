#pragma once
// The shots or scenes an export writes, read from the tables beside the video
// and checked: whole frame numbers, in order, keyframes inside their span.
#include <string>
#include <vector>

#include "output/export_timing.h"

// One shot or scene.
struct ExportItem {
  int number = 0;              // 1-based, in table order
  int firstFrame = 0;          // 1-based
  int lastFrame = 0;           // inclusive
  std::vector<int> keyframes;  // three per shot, five per scene (0: none)
  int scene = 0;               // the scene a shot lies in; 0 when unknown
};

struct ExportTable {
  bool scenes = false;                // the items are scenes, not shots
  std::vector<ExportItem> items;
  std::vector<ExportItem> sceneItems; // the scene table beside a shot export, when there is one
};

// What the exports say about the video itself.
struct ExportVideo {
  std::string fileName;  // without its folders
  float fps = 0;         // as the analysis reads it
  ExportTiming timing;   // when each frame is shown; where items lie on the timelines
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

// "Shot" or "Scene".
std::string itemLabel(const ExportTable& table);
