/*
 * Writes result files through a ResultSet, which stages them and then places them, and reads
 * tables back with stream extraction, which ends at the first item that does not parse.
 */
#include "support/result_files.h"

#include <filesystem>
#include <fstream>

#include "output/keyframe_images.h"
#include "output/result_set.h"
#include "output/scene_keyframes.h"

namespace shotscene_internal {

std::string temporaryNameBeside(const std::string& path) {
  return (std::filesystem::path(path).parent_path() / temporaryResultName()).string();
}

std::string replaceFile(const std::string& path, const std::string& text) {
  ResultSet set;
  // place runs only if staging succeeded; whichever step fails, the reason is taken from the set's
  // problem.
  if (set.stage(path, text) && set.place()) return "";
  return "cannot write " + path + ": " + set.problem()->reason;
}

std::vector<ShotRow> readShotRows(const std::string& fileName) {
  std::ifstream table(fileName);
  std::vector<ShotRow> rows;
  ShotRow row;
  // A row is kept only when all five reads succeed, so a cut-off last row never reaches the
  // vector.
  while (table >> row.firstFrame >> row.lastFrame >> row.keyframe1 >> row.keyframe2 >> row.keyframe3) {
    rows.push_back(row);
  }
  return rows;
}

std::vector<TimelineSpan> readSceneTimes(const std::string& fileName) {
  std::ifstream table(fileName);
  std::vector<TimelineSpan> spans;
  // A record is seven numbers, of which the first two make the span; the other five are read to
  // reach the next record.
  float numbers[7];
  for (;;) {
    for (float& number : numbers) {
      if (!(table >> number)) return spans;
    }
    spans.push_back(TimelineSpan{numbers[0], numbers[1]});
  }
}

bool exportSceneKeyframes(const std::string& videoPath, const std::string& folder,
                          const std::vector<SceneImage>& images) {
  // The names must be filled in before the video is read, as they tell the writer which frames to
  // turn into images.
  PendingImages fileNamesAt;
  nameSceneKeyframeImages(folder, images, fileNamesAt);
  ResultSet results;
  writeFramesAsImages(videoAsItIsNow(videoPath), fileNamesAt, results);
  return results.place();
}

}  // namespace shotscene_internal
