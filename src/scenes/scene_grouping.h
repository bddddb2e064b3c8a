#pragma once
// Shot table + signatures + video -> scenes: 10 000 linking trials vote on
// where scenes start, borders go where the votes are high enough, and every
// scene is written to "<base>_scenes.txt" and "<base>_scenes.srt" (and, asked
// for, as images in "<base>_Scene_Keyframes").
#include <string>
#include <vector>

#include "output/keyframe_writer.h"
#include "scenes/keyframe_signatures.h"
#include "scenes/scene_record.h"
#include "scenes/shot_linking.h"

// The shots k (2 <= k <= shotCount - 2, increasing) before which a scene
// border lies, decided from the votes around k alone.
std::vector<int> placeSceneBorders(const std::vector<int>& sceneStartVotes, int shotCount);

struct GroupedScene {
  SceneRecord record;
  int keyframeCount = 0;  // 5, or 3 for a scene with one contributing shot
};

// Scenes in time order for all rows of the shot table. The trials see every
// row but the last; the last scene ends at frameCount and takes its keyframes
// from its shots up to the third-to-last row. One row: that row alone; two
// rows: one scene of the whole video with the first row's keyframes; none:
// no scene. signatures holds at least three entries per row.
std::vector<GroupedScene> groupScenes(const std::vector<ShotRow>& rows,
                                      const std::vector<KeyframeSignature>& signatures,
                                      const std::vector<int>& borders, int frameCount);

// The whole scene side of a run after the signatures. The last scene ends
// where the shot table ends. Writes every result it can; 0 when all were
// written, kResultsIncomplete when a file, the folder or an image was not,
// kVideoUnusable (writing nothing) when the video can no longer be opened.
// laterImages, when given, receives the scene images to be written in the
// run's one pass over the video instead of writing them now.
int runSceneSegmentation(const std::string& videoPath,
                         const std::vector<KeyframeSignature>& signatures, bool sceneKeyframes,
                         PendingImages* laterImages = nullptr);
