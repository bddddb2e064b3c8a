#include "scenes/scene_grouping.h"

#include <opencv2/core.hpp>

#include "scenes/scene_borders.h"
#include "scenes/shot_link_votes.h"

namespace shotscene_internal {

namespace {

// The shot side counted the frames, and its last row ends at that count.
int tableFrameCount(const std::vector<ShotRow>& rows) {
  return rows.empty() ? 0 : static_cast<int>(rows.back().lastFrame);
}

// The representatives' clustering draws its first centres from the thread's
// own generator: it starts from that generator's first state on every run,
// whatever ran on the thread before, and the thread gets its own back after.
class FreshClusterGenerator {
 public:
  FreshClusterGenerator() : callers_(cv::theRNG()) { cv::theRNG() = cv::RNG(); }
  ~FreshClusterGenerator() { cv::theRNG() = callers_; }
  FreshClusterGenerator(const FreshClusterGenerator&) = delete;
  FreshClusterGenerator& operator=(const FreshClusterGenerator&) = delete;

 private:
  cv::RNG callers_;
};

// Every border between two rows, k before row k; the last row takes no part in the trials.
SceneVotes votesAtBorders(const std::vector<ShotRow>& rows, const std::vector<int>& starts, int shotCount) {
  SceneVotes votes{kLinkTrialCount, kBorderVotes, kStrongBorderVotes, {}};
  for (int k = 1; k < static_cast<int>(rows.size()); ++k) {
    const int started = k < static_cast<int>(starts.size()) ? starts[static_cast<std::size_t>(k)] : -1;
    votes.borders.push_back({static_cast<int>(rows[static_cast<std::size_t>(k)].firstFrame), started,
                             sceneBorderDecision(starts, shotCount, k)});
  }
  return votes;
}

int keyframeOf(const SceneRecord& record, int imageNumber) {
  const int keyframes[] = {record.keyframe1, record.keyframe2, record.keyframe3,
                           record.keyframe4, record.keyframe5};
  return keyframes[imageNumber - 1];
}

}  // namespace

std::vector<GroupedScene> runSceneSegmentation(const std::vector<ShotRow>& rows,
                                               const std::vector<KeyframeSignature>& signatures,
                                               SceneVotes* votes) {
  const int frameCount = tableFrameCount(rows);
  const int shotCount = static_cast<int>(rows.size()) - 1;

  // Every row owns three entries, whatever the signature side could read.
  std::vector<KeyframeSignature> rowSignatures = signatures;
  if (rowSignatures.size() < 3 * rows.size()) rowSignatures.resize(3 * rows.size());

  const std::vector<int> starts =
      sceneStartVotes(rows, rowSignatures, shotCount, drawLinkTrials(kLinkTrialCount));
  if (votes) *votes = votesAtBorders(rows, starts, shotCount);
  const FreshClusterGenerator generator;
  return assembleSceneRecords(rows, rowSignatures, placeSceneBorders(starts, shotCount), frameCount);
}

std::vector<SceneRecord> sceneRecords(const std::vector<GroupedScene>& scenes) {
  std::vector<SceneRecord> records;
  for (const GroupedScene& scene : scenes) records.push_back(scene.record);
  return records;
}

std::vector<SceneImage> sceneImages(const std::vector<GroupedScene>& scenes) {
  std::vector<SceneImage> images;
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    for (int i = 1; i <= scenes[s].keyframeCount; ++i) {
      images.push_back({sceneKeyframePosition(keyframeOf(scenes[s].record, i)), static_cast<int>(s) + 1, i});
    }
  }
  return images;
}

}  // namespace shotscene_internal
