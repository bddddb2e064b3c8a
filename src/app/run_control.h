#pragma once
// One whole run on one video: the shot side, the scene side and the images,
// with the console lines and the exit code of the command line. Every program
// of the project that analyses a video goes through here, so each writes the
// same result files in the same way: all of them whole, put in place
// together at the end, or none.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/run_summary.h"
#include "output/result_set.h"
#include "records/run_outcome.h"
#include "records/scene_record.h"
#include "video/frame_source.h"

struct AnalysisRecord;  // declared in records/analysis_record.h
struct RunProgress;     // declared in records/run_progress.h

// What a run found, for the results a program adds to the set.
struct RunFindings {
  const std::vector<SceneRecord>& scenes;
  const std::vector<std::uint8_t>& readableFrames;  // by 0-based position: could the decode read it
  const VideoOpening& opening;                      // for reading the video again as the run opened it
  RunProgress* progress;                            // the run's, for a pass of the program's own
};

// Where a run stands between its writes.
enum class RunPoint {
  shotsFound,      // the shots are known, nothing is written yet
  imagesAhead,     // the shot table and timeline are written aside; no keyframe frame is read yet
  scenesFound,     // the tables, timelines and images are written under temporary names
  imagesWritten,   // every image is
  beforePlacing,   // and the program's own results: the set is about to be put in place
  resultPlaced,    // one more result is in place
  setPlaced,       // every result is in place, "Completed!" not yet printed
};

struct RunRequest {
  std::string videoPath;
  bool shotKeyframes = false;   // -kf_shot
  bool sceneKeyframes = false;  // -kf_scene
  // When given, receives what the shot side found on its way to the shots.
  AnalysisRecord* record = nullptr;
  // When given, follows the run: how far it has come, what it read twice.
  RunProgress* progress = nullptr;
  // When given, receives what a completed run wrote, for its last line.
  RunCounts* counts = nullptr;
  // Results a program adds to the run's set (the report page): checked with
  // the others before anything is written, staged by moreResults after the
  // scenes, put in place with them. moreResults returns completed, or
  // videoUnusable when it could not read the video.
  std::vector<std::string> morePaths;
  std::function<RunOutcome(const RunFindings& found, ResultSet& results)> moreResults;
  // Only tests set this: called at each point, to stop or disturb the run there.
  std::function<void(RunPoint point)> atPoint;
};

// 0 when every result was written and "Completed!" printed; -1 after "Can
// not load video file" or "Can not write result files" has been printed
// (with one line on standard error naming the file and the reason).
int runShotscene(const RunRequest& request);
