#include "shots/keyframe_plan.h"

#include "measures/kept_colours.h"
#include "records/shot_record.h"
#include "shots/shot_list.h"

namespace shotscene_internal {

KeyframePlan::KeyframePlan(const TransitionForecast& forecast, float frameRate) : forecast_(forecast) {
  cuts_.frameRate = frameRate;
}

void KeyframePlan::followPairs(const std::vector<PairScores>& pairs, const std::vector<int>& isolatedFrames) {
  if (forecast_.rounds() == roundsSeen_) return;
  roundsSeen_ = forecast_.rounds();
  const std::vector<LikelyTransition>& found = forecast_.found();
  for (; transitionsSeen_ < found.size(); ++transitionsSeen_) {
    gradualEnds_.insert(gradualShotEnd(found[transitionsSeen_].centre));
  }
  for (int cut : followAbruptCuts(cuts_, pairs, isolatedFrames)) {
    // The frames from lastCut_ + 1 to cut are one shot or, split by any of
    // the gradual ends inside, several: every shot those ends may give.
    std::vector<int> ends = {lastCut_};
    for (auto g = gradualEnds_.upper_bound(lastCut_); g != gradualEnds_.end() && *g < cut; ++g) ends.push_back(*g);
    ends.push_back(cut);
    for (const ShotRecord& shot : shotsBetweenEnds(ends)) {
      for (int keyframe : {shot.keyframe1, shot.keyframe2, shot.keyframe3}) {
        colours.ask(sceneKeyframePosition(keyframe));
      }
    }
    lastCut_ = cut;
    colours.settle(sceneKeyframePosition(cut + 1));
  }
}

}  // namespace shotscene_internal
