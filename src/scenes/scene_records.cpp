/*
 * Cuts the shot rows at the given borders and builds one record per scene, with its frame range
 * and keyframes. The borders must be increasing, because each one closes the scene begun at the
 * previous one. What follows the last border becomes the final scene, which is handled apart since
 * its end and its contributing shots follow other rules.
 */
#include "scenes/scene_records.h"

#include <algorithm>

#include "scenes/scene_representatives.h"

namespace shotscene_internal {

namespace {

// Undoes the three-per-row layout: index 7 is row 2, second keyframe.
int frameOfSignature(const std::vector<ShotRow>& rows, int signatureIndex) {
  const ShotRow& row = rows[signatureIndex / 3];
  const float keyframes[] = {row.keyframe1, row.keyframe2, row.keyframe3};
  return static_cast<int>(keyframes[signatureIndex % 3]);
}

// Keyframes of the shots firstShot..lastShot: five representatives, or the
// lone shot's own three followed by 0, 0.
GroupedScene sceneOfShots(const std::vector<ShotRow>& rows,
                          const std::vector<KeyframeSignature>& signatures, int firstShot,
                          int lastShot) {
  GroupedScene scene;
  SceneRecord& record = scene.record;
  // Two shots bring at least six signatures, enough for five clusters; a lone shot's three would
  // be too few.
  if (lastShot > firstShot) {
    const auto picks = chooseSceneKeyframes(signatures, 3 * firstShot, 3 * lastShot + 2);
    record.keyframe1 = frameOfSignature(rows, picks[0]);
    record.keyframe2 = frameOfSignature(rows, picks[1]);
    record.keyframe3 = frameOfSignature(rows, picks[2]);
    record.keyframe4 = frameOfSignature(rows, picks[3]);
    record.keyframe5 = frameOfSignature(rows, picks[4]);
    scene.keyframeCount = kSceneKeyframes;
  } else {
    record.keyframe1 = static_cast<int>(rows[lastShot].keyframe1);
    record.keyframe2 = static_cast<int>(rows[lastShot].keyframe2);
    record.keyframe3 = static_cast<int>(rows[lastShot].keyframe3);
    scene.keyframeCount = 3;
  }
  return scene;
}

}  // namespace

std::vector<GroupedScene> assembleSceneRecords(const std::vector<ShotRow>& rows,
                                               const std::vector<KeyframeSignature>& signatures,
                                               const std::vector<int>& borders, int frameCount) {
  const int rowCount = static_cast<int>(rows.size());
  std::vector<GroupedScene> scenes;
  if (rowCount == 0) return scenes;
  // Handled apart because the general path would take frame 1 and frameCount as the ends instead
  // of the row's own.
  if (rowCount == 1) {
    GroupedScene scene = sceneOfShots(rows, signatures, 0, 0);
    scene.record.firstFrame = static_cast<int>(rows[0].firstFrame);
    scene.record.lastFrame = static_cast<int>(rows[0].lastFrame);
    scenes.push_back(scene);
    return scenes;
  }
  const int shotCount = rowCount - 1;
  int firstShot = 0;
  for (int border : borders) {
    GroupedScene scene = sceneOfShots(rows, signatures, firstShot, border - 1);
    // The first scene begins at frame 1 whatever its first row says.
    scene.record.firstFrame = scenes.empty() ? 1 : static_cast<int>(rows[firstShot].firstFrame);
    scene.record.lastFrame = static_cast<int>(rows[border - 1].lastFrame);
    scenes.push_back(scene);
    firstShot = border;
  }
  // The last two rows never give keyframes to the last scene; with only two
  // rows the first one still does.
  const int lastContributingShot = std::max(shotCount - 2, firstShot);
  GroupedScene last = sceneOfShots(rows, signatures, firstShot, lastContributingShot);
  last.record.firstFrame = scenes.empty() ? 1 : static_cast<int>(rows[firstShot].firstFrame);
  last.record.lastFrame = frameCount;
  scenes.push_back(last);
  return scenes;
}

}  // namespace shotscene_internal
