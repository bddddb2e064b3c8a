#pragma once
// Pair scores so far -> the gradual transitions the whole analysis may later
// find there, so that the decode keeps what checking them needs and no more.
// A guess made before the whole curve is known: what it misses is read again.
#include <vector>

#include "shots/pair_scores.h"

struct LikelyTransition {
  int firstPosition;  // window, 0-based frame positions
  int lastPosition;
  int centre;         // curve index; a confirmed transition ends its shot at frame centre + 1
};

// Judges pairs firstPair .. endPair - 1; positions are those of the whole video.
std::vector<LikelyTransition> likelyTransitions(const std::vector<PairScores>& pairs, int firstPair,
                                                int endPair);
