#pragma once
// Votes of the linking trials -> the shots before which a scene border lies.
#include <vector>

#include "records/scene_votes.h"

namespace shotscene_internal {

// Out of 10 000 trials: a border needs more than 19 % of them to start a
// scene at the shot, and more than 29 % when the shot before is doubtful.
constexpr int kBorderVotes = 1900;
constexpr int kStrongBorderVotes = 2900;

// What the votes around shot k (1 <= k <= shotCount) make of the border
// before it; only 2 <= k <= shotCount - 2 can be a border.
BorderDecision sceneBorderDecision(const std::vector<int>& sceneStartVotes, int shotCount, int k);

// The shots k (2 <= k <= shotCount - 2, increasing) before which a scene
// border lies, decided from the votes around k alone.
std::vector<int> placeSceneBorders(const std::vector<int>& sceneStartVotes, int shotCount);

}  // namespace shotscene_internal
