#pragma once

namespace shotscene_internal {

// One scene: 1-based frame numbers, last frame inclusive, and five keyframe
// frame numbers in increasing order. A scene of one shot has that shot's
// three keyframes and 0, 0. Also one record of the scene table.
struct SceneRecord {
  int firstFrame = 0;
  int lastFrame = 0;
  int keyframe1 = 0;
  int keyframe2 = 0;
  int keyframe3 = 0;
  int keyframe4 = 0;
  int keyframe5 = 0;
};

}  // namespace shotscene_internal
