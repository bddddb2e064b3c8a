#pragma once

namespace shotscene_internal {

// One scene keyframe image: which frame it shows and what it is called.
struct SceneImage {
  int framePosition;  // 0-based: the frame the keyframe's colour signature describes
  int sceneNumber;    // 1-based
  int imageNumber;    // 1-based within the scene
};

}  // namespace shotscene_internal
