#pragma once

namespace shotscene_internal {

// One shot: 1-based frame numbers, last frame inclusive. Also one row of the
// shot table. Keyframes sit at the quarter points of the shot.
struct ShotRecord {
  int firstFrame = 0;
  int lastFrame = 0;
  int keyframe1 = 0;
  int keyframe2 = 0;
  int keyframe3 = 0;
};

}  // namespace shotscene_internal
