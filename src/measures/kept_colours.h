#pragma once
// What a run's decode kept of its frames' colours, for the keyframe
// signatures of the scene side: which frames could be read, and the colour
// counts of those where a keyframe may fall.
#include <cstdint>
#include <map>
#include <vector>

#include "measures/colour_counts.h"

namespace shotscene_internal {

struct KeptColours {
  std::vector<std::uint8_t> readableFrames;  // one per decoded frame: 1 when it could be read
  std::map<int, SignatureCounts> counts;     // by 0-based position
};

// The 0-based position the scene side reads for keyframe number k: the number
// itself taken as a position, the frame after the keyframe's own. Its colours
// make the keyframe's signature, and a scene image of the keyframe shows it.
inline int sceneKeyframePosition(int keyframeNumber) { return keyframeNumber; }

}  // namespace shotscene_internal
