#pragma once
// Candidates -> the frames the transition check may read for them, so that
// the decode keeps them at hand.
#include <cstddef>
#include <vector>

#include "records/curve_point.h"
#include "records/shot_record.h"
#include "shots/boundary_prediction.h"
#include "shots/frame_measure.h"
#include "shots/transition_check.h"

namespace shotscene_internal {

// The most recent pairs stay undecided: until the curve there is known well
// enough to tell whether a transition's window may reach back to them, what
// their frames leave stays at hand.
constexpr int kUndecidedPairs = 200;

// 0-based positions in ascending order: samples over each examined
// candidate's window (and the line windows past it), boundary features at
// the ends of the window and of every line window that may replace it.
// Candidates already checked early (transition_check.h) read nothing.
struct TransitionReads {
  std::vector<int> samplePositions;
  std::vector<int> boundaryPositions;
};
TransitionReads transitionReads(const std::vector<CurvePoint>& curve,
                                const std::vector<ShotRecord>& abruptShots, int frameCount,
                                const EarlyVerdicts* early = nullptr);

// The same for one window from first to last (positions); strong: the
// candidate may get the line-structure test.
TransitionReads windowReads(int first, int last, bool strong);

// The same asked of the decode while the pairs come in: each likely
// transition is read as the check would read a strong candidate's window,
// the most it may ask for.
class TransitionReadPlan : public FrameConsumer {
 public:
  explicit TransitionReadPlan(const TransitionForecast& forecast) : forecast_(forecast) {}
  void followPairs(const std::vector<PairScores>& pairs, const std::vector<int>& isolatedFrames) override;

  FrameRequests samples;     // window samples
  FrameRequests boundaries;  // features of the frames at window ends

 private:
  const TransitionForecast& forecast_;
  std::size_t transitionsSeen_ = 0;
  int roundsSeen_ = 0;
};

}  // namespace shotscene_internal
