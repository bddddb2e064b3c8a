#pragma once
// Votes of the linking trials -> the shots before which a scene border lies.
#include <vector>

// The shots k (2 <= k <= shotCount - 2, increasing) before which a scene
// border lies, decided from the votes around k alone.
std::vector<int> placeSceneBorders(const std::vector<int>& sceneStartVotes, int shotCount);
