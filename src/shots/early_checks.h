#pragma once
// Gradual-transition candidates checked while the decode goes on, each as
// soon as the curve around it and the abrupt cuts beside it are known and
// every frame its window reads has been measured; the decode then lets those
// frames go instead of keeping them to the end. A candidate found this early
// is a forecast from the latest stretch of the curve: the check after the
// decode takes an early outcome only for the very candidate the whole curve
// gives (transition_check.h), and reads again whatever else it needs.
#include <set>
#include <vector>

#include "records/shot_record.h"
#include "shots/abrupt_cuts.h"
#include "shots/frame_measure.h"
#include "shots/transition_check.h"
#include "shots/window_samples.h"

namespace shotscene_internal {

// How often, in pairs, the curve so far is judged.
constexpr int kEarlyJudgedEvery = 32;

class EarlyTransitionChecks : public FrameConsumer {
 public:
  // The measures the check reads: window samples and the pair features,
  // which must be the features the check compares at window ends.
  EarlyTransitionChecks(const WindowGeometry& geometry, const KeptMeasure<WindowSamples>& samples,
                        const KeptMeasure<SharedFeatures>& features, float frameRate);
  void followPairs(const std::vector<PairScores>& pairs, const std::vector<int>& isolatedFrames) override;

  // Asks for nothing: below its settled position no check still to come
  // during the decode reads a frame.
  FrameRequests reads;

  // The candidates checked so far.
  const EarlyVerdicts& verdicts() const { return verdicts_; }
  EarlyVerdicts takeVerdicts() { return std::move(verdicts_); }
  // The curve indices of the candidates the latest stretch that reached
  // them found (a candidate beside an abrupt cut is left to the shot list and
  // is none here), and of those among them still without a verdict of the
  // very candidate found: waiting for frames or cuts, or past checking here.
  const std::set<int>& candidates() const { return candidates_; }
  const std::set<int>& unchecked() const { return unchecked_; }

 private:
  void judgeStretch(const std::vector<PairScores>& pairs);

  WindowGeometry geometry_;
  const KeptMeasure<WindowSamples>& samples_;
  const KeptMeasure<SharedFeatures>& features_;
  AbruptCutFollower cuts_;
  std::vector<ShotRecord> settledCuts_;  // lastFrame only, ascending
  EarlyVerdicts verdicts_;
  std::set<int> candidates_;
  std::set<int> unchecked_;
  int judgedPairs_ = 0;
};

}  // namespace shotscene_internal
