#pragma once
// The shots the analysis will find, told while the decode goes on, so that
// their keyframes can be read while it does. Once the decode has gone far
// enough past a stretch for every abrupt cut there to be settled and every
// gradual-transition candidate there to be found and checked as the decode
// goes (early_checks.h), the shots of that stretch are settled: the shot list
// gives them, unless the whole curve finds a candidate otherwise. A stretch up
// to an abrupt cut with a candidate that cannot be checked during the decode
// is told as every shot its candidates may leave. The last shots wait for the
// end of the video.
#include <functional>
#include <map>
#include <vector>

#include "records/shot_record.h"
#include "shots/abrupt_cuts.h"
#include "shots/boundary_prediction.h"
#include "shots/early_checks.h"
#include "shots/frame_measure.h"

namespace shotscene_internal {

struct ForecastShots {
  std::vector<ShotRecord> settled;   // with their keyframes, in order
  std::vector<ShotRecord> possible;  // every shot an unchecked candidate may leave
  // Every shot ending at or before this frame (1-based) has been told.
  int toldThrough = 0;
};

class ShotForecast : public FrameConsumer {
 public:
  // early, when given, checks candidates as the decode goes; without it
  // every likely transition inside a stretch leaves it open. tell is called
  // on the thread that follows the pairs, once per stretch.
  ShotForecast(const TransitionForecast& likely, const EarlyTransitionChecks* early, float frameRate,
               std::function<void(const ForecastShots&)> tell);
  void followPairs(const std::vector<PairScores>& pairs, const std::vector<int>& isolatedFrames) override;

 private:
  // Candidates with a curve index from first up to end, by index: their
  // checked scores, and those still open.
  void candidatesBetween(int first, int end, std::map<int, float>& checked, std::vector<int>& open) const;
  std::vector<ShotRecord> settledShots(int through, const std::map<int, float>& checked) const;
  void tellPossible(int cut, const std::map<int, float>& checked, const std::vector<int>& open);

  const TransitionForecast& likely_;
  const EarlyTransitionChecks* early_;
  std::function<void(const ForecastShots&)> tell_;
  AbruptCutFollower cuts_;
  std::vector<int> abruptEnds_;  // settled abrupt shot ends past told_, ascending
  int told_ = 0;                 // last frame of the last shot told
  int lookedAt_ = 0;             // pairs known when last looked
};

}  // namespace shotscene_internal
