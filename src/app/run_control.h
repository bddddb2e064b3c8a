#pragma once
// One whole run on one video: the shot side, the scene side and the images,
// with the console lines and the exit code of the command line. Every program
// of the project that analyses a video goes through here, so each writes the
// same result files in the same way.
#include <string>

struct AnalysisRecord;  // declared in records/analysis_record.h
struct RunProgress;     // declared in records/run_progress.h

struct RunRequest {
  std::string videoPath;
  bool shotKeyframes = false;   // -kf_shot
  bool sceneKeyframes = false;  // -kf_scene
  // When given, receives what the shot side found on its way to the shots.
  AnalysisRecord* record = nullptr;
  // When given, follows the run: how far it has come, what it read twice.
  RunProgress* progress = nullptr;
};

// 0 when every result was written; -1 after "Can not load video file" or
// "Can not write result files" has been printed.
int runShotscene(const RunRequest& request);
