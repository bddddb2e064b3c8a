#pragma once
// The keyframes the shot list may still choose, planned while the pairs come
// in, so that the decode keeps the colours of those frames and lets the
// others go. Once an abrupt cut has settled the shot before it, only the
// gradual transitions the forecast finds there may still split it.
#include <cstddef>
#include <set>
#include <vector>

#include "shots/abrupt_cuts.h"
#include "shots/boundary_prediction.h"
#include "shots/frame_measure.h"

namespace shotscene_internal {

class KeyframePlan : public FrameConsumer {
 public:
  KeyframePlan(const TransitionForecast& forecast, float frameRate);
  void followPairs(const std::vector<PairScores>& pairs, const std::vector<int>& isolatedFrames) override;

  // The positions whose colours describe a keyframe the shot list may choose.
  FrameRequests colours;

 private:
  const TransitionForecast& forecast_;
  AbruptCutFollower cuts_;
  std::set<int> gradualEnds_;  // shot ends a gradual transition may give
  std::size_t transitionsSeen_ = 0;
  int roundsSeen_ = 0;
  int lastCut_ = 0;            // last frame of the last settled shot
};

}  // namespace shotscene_internal
