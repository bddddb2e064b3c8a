#pragma once
// One whole run on one video: the shot side, the scene side and, when asked,
// its results: the tables, timelines and images, the report's page and
// statistics, all of them whole, put in place together at the end, or none.
// Nothing is printed: a failure is returned with what it concerns and why,
// and how far the run came is in its progress, whose phases the programs turn
// into their console lines. Every program of the project and the library go
// through here, so each writes the same result files in the same way.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/analysis_record.h"
#include "records/scene_record.h"
#include "records/scene_votes.h"
#include "records/shot_record.h"
#include "scenes/scene_records.h"
#include "video/analysed_video.h"

namespace shotscene_internal {

struct RunProgress;  // declared in records/run_progress.h
struct RunStop;      // declared in records/run_stop.h

// Where a run stands between its writes.
enum class RunPoint {
  shotsFound,      // the shots are known, nothing is written yet
  imagesAhead,     // the shot table and timeline are written aside; no keyframe frame is read yet
  scenesFound,     // the tables, timelines and the images drafted so far are written under temporary names
  imagesWritten,   // so is every image
  beforePlacing,   // and the page and statistics: the set is about to be put in place
  placingWaits,    // another run places a set of the same base path: this one waits for it
  resultPlaced,    // one more result is in place
  setPlaced,       // every result is in place
};

// Only tests set one: called at each point, to stop or disturb the run there.
using RunPointHook = std::function<void(RunPoint point)>;

// Why a run gave no results.
enum class RunFailureKind {
  videoUnusable,      // "Can not load video file"
  resultNotWritten,   // "Can not write result files"
  stopped,            // its stop was asked
};

struct RunFailure {
  RunFailureKind kind = RunFailureKind::videoUnusable;
  std::string subject;  // the video, or the result that could not be written; may be empty
  std::string reason;   // "no video stream", "Permission denied"
};

// Everything one run found, and what its results are made of.
struct RunAnalysis {
  std::string videoPath;
  // The file the analysis read, its rates and clock, and which of its
  // frames could be read: every later pass reads it through this.
  AnalysedVideo video;
  bool shotKeyframes = false;  // -kf_shot
  bool sceneKeyframes = false; // -kf_scene
  float frameRate = 0;
  int frameCount = 0;
  std::vector<ShotRecord> shots;      // the final shot list: the shot timeline lists every one
  std::vector<ShotRecord> tableRows;  // the shot table's rows, which may merge the last two shots
  std::vector<GroupedScene> scenes;
  SceneVotes sceneVotes;  // how the vote went at every border between two rows of the shot table
  AnalysisRecord record;  // the pairs, curves, cuts, flashes and verdicts
  // Each frame's presentation timestamp as the decode gives it, by 0-based
  // position, in the ticks of the video clock's time base (kNoFrameTime where none).
  std::vector<int64_t> frameTicks;
};

// What the results hold besides the tables, timelines and images.
struct MoreResults {
  bool reportPage = false;  // <base>_report.html
  bool statistics = false;  // <base>_stats.csv
  bool transitions = false; // <base>_transitions.csv
};

struct RunRequest {
  std::string videoPath;
  bool shotKeyframes = false;
  bool sceneKeyframes = false;
  // When given, follows the run: how far it has come, what it read twice.
  RunProgress* progress = nullptr;
  // When given and asked, the run stops within a few frames.
  const RunStop* stop = nullptr;
  // When given, the results are written under this base path (the video's
  // own is basePath(videoPath)): every name is checked right after the
  // probe, before the analysis, and the set is put in place at the end.
  std::optional<std::string> resultBase;
  MoreResults more;
  RunPointHook atPoint;
};

// Settings of the whole process, the same for every run and every read of
// frames: made once, before the first, never again while another runs.
void prepareProcess();

// The run, and its results when asked: nothing when it went through, the
// failure otherwise. found holds what the analysis found.
std::optional<RunFailure> runShotscene(const RunRequest& request, RunAnalysis& found);

// The results of an earlier run under base, as that run would have written
// them: every name checked, written aside, put in place together. The images
// and the page are read from the video, which must still be the file found
// was analysed from.
std::optional<RunFailure> writeRunResults(const RunAnalysis& found, const std::string& base,
                                          const MoreResults& more, RunProgress* progress, const RunStop* stop,
                                          const RunPointHook& atPoint = {});

}  // namespace shotscene_internal
