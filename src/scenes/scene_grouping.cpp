#include "scenes/scene_grouping.h"

#include "output/result_folders.h"
#include "output/result_names.h"
#include "output/result_status.h"
#include "output/scene_keyframes.h"
#include "output/scene_table.h"
#include "scenes/scene_borders.h"
#include "scenes/scene_records.h"
#include "scenes/shot_link_votes.h"
#include "video/video_rate.h"

namespace {

// The shot side counted the frames, and its last row ends at that count.
int tableFrameCount(const std::vector<ShotRow>& rows) {
  return rows.empty() ? 0 : static_cast<int>(rows.back().lastFrame);
}

int keyframeOf(const SceneRecord& record, int imageNumber) {
  const int keyframes[] = {record.keyframe1, record.keyframe2, record.keyframe3,
                           record.keyframe4, record.keyframe5};
  return keyframes[imageNumber - 1];
}

}  // namespace

int runSceneSegmentation(const std::string& videoPath,
                         const std::vector<KeyframeSignature>& signatures, bool sceneKeyframes,
                         PendingImages* laterImages) {
  // Only the timeline's frame rate comes from the video: the shot table does not carry it.
  const float fps = videoFrameRate(videoPath);
  // Gone since the shot side read it: no timeline can be timed.
  if (fps == 0) return kVideoUnusable;
  const std::string sceneTableName = resultName(videoPath, "_scenes.txt");
  const std::vector<ShotRow> rows = readShotRows(resultName(videoPath, "_shots.txt"));
  const int frameCount = tableFrameCount(rows);
  const int shotCount = static_cast<int>(rows.size()) - 1;

  // Every row owns three entries, whatever the signature side could read.
  std::vector<KeyframeSignature> rowSignatures = signatures;
  if (rowSignatures.size() < 3 * rows.size()) rowSignatures.resize(3 * rows.size());

  const std::vector<int> votes =
      sceneStartVotes(rows, rowSignatures, shotCount, drawLinkTrials(kLinkTrialCount));

  const std::string folder = resultName(videoPath, "_Scene_Keyframes");
  bool allWritten = true;
  if (sceneKeyframes) {
    allWritten = makeResultFolder(folder);
    removeKeyframeImages(folder, "scene");
  }

  const std::vector<GroupedScene> scenes =
      groupScenes(rows, rowSignatures, placeSceneBorders(votes, shotCount), frameCount);
  std::vector<SceneRecord> records;
  for (const GroupedScene& scene : scenes) records.push_back(scene.record);
  allWritten = writeSceneTable(sceneTableName, records) && allWritten;

  if (sceneKeyframes) {
    std::vector<SceneImage> images;
    for (std::size_t s = 0; s < scenes.size(); ++s) {
      for (int i = 1; i <= scenes[s].keyframeCount; ++i) {
        images.push_back({keyframeOf(scenes[s].record, i), static_cast<int>(s) + 1, i});
      }
    }
    if (laterImages) {
      nameSceneKeyframeImages(folder, images, *laterImages);
    } else {
      allWritten = exportSceneKeyframes(videoPath, folder, images) && allWritten;
    }
  }
  allWritten = writeSceneTimeline(sceneTableName, records, fps) && allWritten;
  return allWritten ? 0 : kResultsIncomplete;
}
