#pragma once

namespace shotscene_internal {

// One row of the shot table as the scene side takes it: 1-based frame
// numbers held as floats, exactly as the table's numbers read back.
struct ShotRow {
  float firstFrame = 0;
  float lastFrame = 0;
  float keyframe1 = 0;
  float keyframe2 = 0;
  float keyframe3 = 0;
};

}  // namespace shotscene_internal
