#pragma once
// The shot linking trials at film scale: the same votes as the literal trial,
// at a cost per trial that grows with n and a set-up that grows with the
// pairs of shots closer than 4 300 frames.
#include <vector>

#include "scenes/link_trials.h"

namespace shotscene_internal {

// The same votes as literalSceneStartVotes (entries 0..shotCount-1) for
// trials whose thresholds are at most 1.0, as drawn trials' are (0.75 at
// most), so that a distance of exactly 1.0 never links.
std::vector<int> sceneStartVotes(const std::vector<ShotRow>& rows,
                                 const std::vector<KeyframeSignature>& signatures, int shotCount,
                                 const std::vector<LinkTrial>& trials);

}  // namespace shotscene_internal
