#pragma once
// Shot rows + their signatures + the borders -> one scene record per scene,
// with its representative keyframes.
#include <vector>

#include "records/scene_record.h"
#include "records/shot_row.h"
#include "scenes/keyframe_signatures.h"

namespace shotscene_internal {

struct GroupedScene {
  SceneRecord record;
  int keyframeCount = 0;  // 5, or 3 for a scene with one contributing shot
};

// Scenes in time order for all rows of the shot table. The trials see every
// row but the last; the last scene ends at frameCount and takes its keyframes
// from its shots up to the third-to-last row. One row: that row alone; two
// rows: one scene of the whole video with the first row's keyframes; none:
// no scene. signatures holds at least three entries per row.
std::vector<GroupedScene> assembleSceneRecords(const std::vector<ShotRow>& rows,
                                               const std::vector<KeyframeSignature>& signatures,
                                               const std::vector<int>& borders, int frameCount);

}  // namespace shotscene_internal
