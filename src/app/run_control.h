#pragma once
// One whole run on one video: the shot side, the scene side and the images,
// with the console lines and the exit code of the command line. Every program
// of the project that analyses a video goes through here, so each writes the
// same result files in the same way.
#include <string>

#include "app/run_summary.h"

struct AnalysisRecord;  // declared in shots/analysis_record.h

struct RunRequest {
  std::string videoPath;
  bool shotKeyframes = false;   // -kf_shot
  bool sceneKeyframes = false;  // -kf_scene
  // When given, receives what the shot side found on its way to the shots.
  AnalysisRecord* record = nullptr;
  // When given, receives what a completed run wrote, for its last line.
  RunCounts* counts = nullptr;
};

// 0 when every result was written; -1 after "Can not load video file" or
// "Can not write result files" has been printed.
int runShotscene(const RunRequest& request);
