#include "scenes/scene_grouping.h"

#include <algorithm>

#include <opencv2/videoio.hpp>

#include "output/result_folders.h"
#include "output/result_names.h"
#include "output/result_status.h"
#include "output/scene_keyframes.h"
#include "output/scene_table.h"
#include "scenes/scene_representatives.h"

namespace {

// Out of 10 000 trials: a border needs more than 19 % of them to start a
// scene at the shot, and more than 29 % when the shot before is doubtful.
constexpr int kBorderVotes = 1900;
constexpr int kStrongBorderVotes = 2900;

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

std::vector<int> placeSceneBorders(const std::vector<int>& sceneStartVotes, int shotCount) {
  const std::vector<int>& v = sceneStartVotes;
  std::vector<int> borders;
  for (int k = 2; k <= shotCount - 2; ++k) {
    const bool startsOften = v[k] > kBorderVotes;
    // Two strong starts in a row would leave the shot between them alone on
    // weak evidence.
    const bool followsStrongPair = v[k - 1] > kStrongBorderVotes && v[k - 2] > kBorderVotes;
    const bool clearOfDoubtfulStart = v[k - 1] < kBorderVotes || v[k] > kStrongBorderVotes;
    if (startsOften && !followsStrongPair && clearOfDoubtfulStart) borders.push_back(k);
  }
  return borders;
}

std::vector<GroupedScene> groupScenes(const std::vector<ShotRow>& rows,
                                      const std::vector<KeyframeSignature>& signatures,
                                      const std::vector<int>& borders, int frameCount) {
  const int rowCount = static_cast<int>(rows.size());
  std::vector<GroupedScene> scenes;
  if (rowCount == 0) return scenes;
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

int runSceneSegmentation(const std::string& videoPath,
                         const std::vector<KeyframeSignature>& signatures, bool sceneKeyframes,
                         PendingImages* laterImages) {
  // Only the timeline's frame rate comes from the video: the shot table does not carry it.
  cv::VideoCapture capture(videoPath, cv::CAP_FFMPEG);
  // Gone since the shot side read it: no timeline can be timed.
  if (!capture.isOpened()) return kVideoUnusable;
  const float fps = static_cast<float>(capture.get(cv::CAP_PROP_FPS));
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
