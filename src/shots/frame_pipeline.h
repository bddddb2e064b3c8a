#pragma once
// The whole video, decoded once front to back -> one PairScores per adjacent
// pair, the flashes, the number of frames it holds, and what the later stages
// keep of its frames. The shot side's measures and the stages that ask for
// frames, run by the frame loop.
#include <functional>
#include <string>
#include <vector>

#include "records/run_progress.h"
#include "records/run_stop.h"
#include "shots/frame_similarity.h"
#include "shots/frame_store.h"
#include "records/pair_scores.h"
#include "shots/shot_forecast.h"
#include "shots/transition_check.h"
#include "video/frame_source.h"

namespace shotscene_internal {

struct PairMeasurements {
  bool opened = false;
  // Frames the decode delivered, up to and including the last readable one:
  // what the container claims is only a hint.
  int frameCount = 0;
  std::vector<PairScores> pairs;    // frameCount - 1 entries
  std::vector<int> isolatedFrames;  // ascending
  FrameStore store;
  // Candidates the decode checked as it went, for the check after it.
  EarlyVerdicts earlyVerdicts;
};

struct PairMeasureOptions {
  int workerCount = 0;  // 0: as the run's thread budget says
  // With the frame rate, the colours of frames that cannot be keyframes are
  // let go as abrupt cuts settle the shots; without it every frame's are kept.
  float frameRate = 0;
  // false: no colours at all, for a run whose keyframe images pass counts them.
  bool keyframeColours = true;
  RunProgress* progress = nullptr;  // when given, follows the decode
  const RunStop* stop = nullptr;    // when given and asked, the decode ends where it is
  // When given (with the frame rate), told the shots as they settle during
  // the decode (shot_forecast.h), on the thread that follows the pairs.
  std::function<void(const ForecastShots&)> shotsTold;
};

// The frames of a source that has handed out none yet.
PairMeasurements measureVideoPairs(FrameSource& source, const FrameReduction& reduction,
                                   const PairMeasureOptions& options);

// The same on the video opened here.
PairMeasurements measureVideoPairs(const std::string& videoPath, const FrameReduction& reduction,
                                   int workerCount = 0, float frameRate = 0,
                                   RunProgress* progress = nullptr);

}  // namespace shotscene_internal
