#pragma once
// Pair scores so far -> the gradual transitions the whole analysis may later
// find there, so that the decode keeps what checking them and choosing the
// keyframes around them needs, and no more. A guess made before the whole
// curve is known: what it misses is read again.
#include <set>
#include <tuple>
#include <vector>

#include "shots/frame_measure.h"
#include "records/pair_scores.h"

namespace shotscene_internal {

struct LikelyTransition {
  int firstPosition;  // window, 0-based frame positions
  int lastPosition;
  int centre;         // curve index of the candidate's centre
};

// Judges pairs firstPair .. endPair - 1; positions are those of the whole video.
std::vector<LikelyTransition> likelyTransitions(const std::vector<PairScores>& pairs, int firstPair,
                                                int endPair);

// Likely transitions found as the pairs come in: every so many pairs the
// latest stretch is judged. The stages that plan their reads from it act
// once per round.
class TransitionForecast : public FrameConsumer {
 public:
  void followPairs(const std::vector<PairScores>& pairs, const std::vector<int>& isolatedFrames) override;

  // Every likely transition found so far, each once, in the order found.
  const std::vector<LikelyTransition>& found() const { return found_; }
  // Rounds judged so far, and the pairs known at the last one.
  int rounds() const { return rounds_; }
  int judgedPairs() const { return judgedPairs_; }

 private:
  std::vector<LikelyTransition> found_;
  std::set<std::tuple<int, int, int>> seen_;  // window and centre of each one found
  int rounds_ = 0;
  int judgedPairs_ = 0;
};

}  // namespace shotscene_internal
