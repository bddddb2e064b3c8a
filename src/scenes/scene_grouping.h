#pragma once
// The scene phase: shot table rows + signatures -> scenes. 10 000 linking
// trials vote on where scenes start, borders go where the votes are high
// enough, and every scene gets its representative keyframes.
#include <vector>

#include "records/scene_image.h"
#include "records/scene_votes.h"
#include "records/shot_row.h"
#include "scenes/keyframe_signatures.h"
#include "scenes/scene_records.h"

namespace shotscene_internal {

// The scenes of the rows, exactly the rows the shot table holds, with three
// signatures per row. The last scene ends where the table ends. When votes
// is given, it is told how the vote went at every border between two rows.
std::vector<GroupedScene> runSceneSegmentation(const std::vector<ShotRow>& rows,
                                               const std::vector<KeyframeSignature>& signatures,
                                               SceneVotes* votes = nullptr);

// The records of the scenes, in time order: the rows of the scene table.
std::vector<SceneRecord> sceneRecords(const std::vector<GroupedScene>& scenes);

// Every keyframe image of the scenes: scene numbers from 1 in time order,
// image numbers from 1 in keyframe order, five or three per scene.
std::vector<SceneImage> sceneImages(const std::vector<GroupedScene>& scenes);

}  // namespace shotscene_internal
