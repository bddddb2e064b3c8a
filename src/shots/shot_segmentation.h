#pragma once
// The shot side of a run: video -> the final shot list, with what the decode
// kept of the frames' colours for the scene side. It writes nothing: the run
// stages the shot table, the shot timeline and the images with its other results.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "measures/kept_colours.h"
#include "records/run_outcome.h"
#include "records/shot_record.h"
#include "shots/shot_forecast.h"
#include "video/video_probe.h"

namespace shotscene_internal {

struct AnalysisRecord;  // declared in records/analysis_record.h
struct RunProgress;     // declared in records/run_progress.h
struct RunStop;         // declared in records/run_stop.h

struct ShotFindings {
  std::string videoProblem;  // videoUnusable: why, in a few words
  float frameRate = 0;
  int frameCount = 0;                        // frames the decode delivered
  std::vector<ShotRecord> shots;             // the final shot list
  // The shot table's rows (shot_table_rows.h): with keyframe images, the
  // last two shots share one when the frame of a keyframe cannot be read.
  std::vector<ShotRecord> tableRows;
  KeptColours colours;                       // the colours the decode kept, for the keyframe signatures
  // Each frame's presentation timestamp as decoded, in the stream's ticks
  // (kNoFrameTime where none): exact only when no picture came through the
  // reader, which tells no times.
  std::vector<int64_t> frameTicks;
  bool frameTicksExact = false;
};

// The frames come from the probe's open source (probe.source, taken here);
// the decode tells video (the probe's analysed video) which frames it read,
// and every later read of the video goes through it. completed when the shots were found;
// videoUnusable, with findings.videoProblem, when the video cannot be decoded
// after its probe or is no longer the file decoded; stopped when stop was
// asked. keyframeColours false: the decode counts no
// colours, for a run whose keyframe images pass counts those of the
// keyframes. record, when given, receives the curve, cuts, flashes,
// candidates with their verdicts and the shots, for showing why each
// boundary is where it is. progress, when given, follows the decode and
// counts the frames read again. shotsTold, when given, is told the shots as
// they settle during the decode (shot_forecast.h).
RunOutcome runShotSegmentation(VideoProbe& probe, AnalysedVideo& video, bool shotKeyframes,
                               bool keyframeColours, ShotFindings& findings, AnalysisRecord* record = nullptr,
                               RunProgress* progress = nullptr, const RunStop* stop = nullptr,
                               const std::function<void(const ForecastShots&)>& shotsTold = {});

}  // namespace shotscene_internal
