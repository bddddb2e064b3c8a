#pragma once
// Keyframe signatures of a scene -> its five representative keyframes: the
// keyframe nearest the centre of each of five colour clusters.
#include <array>
#include <vector>

#include "scenes/keyframe_signatures.h"

namespace shotscene_internal {

constexpr int kSceneKeyframes = 5;

// Signature indices firstIndex..lastIndex (at least six, a scene of two or
// more shots) -> five of them in increasing order. A cluster left without a
// member contributes firstIndex. Clusters start from OpenCV's own random
// state on the calling thread, which is never reseeded.
std::array<int, kSceneKeyframes> chooseSceneKeyframes(
    const std::vector<KeyframeSignature>& signatures, int firstIndex, int lastIndex);

}  // namespace shotscene_internal
