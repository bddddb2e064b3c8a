/*
 * Reads the shot and scene tables beside a video into ExportItem rows and refuses a table at the
 * first fault. Both readers go the same way: parse the rows, check each through makeItem, then
 * check the order of the whole list. A fault travels up as text, which the readers complete with
 * the file name and, for a single row, its number; an empty text means success. A shot export also
 * reads the scene table when there is one, to tell which scene each shot starts in.
 */
#include "output/export_table.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "output/result_names.h"
#include "output/scene_table.h"
#include "output/shot_table.h"

namespace shotscene_internal {

namespace fs = std::filesystem;

namespace {

// The negated range test also turns away NaN, for which both comparisons are false. The upper
// limit lies below the largest 32-bit int, so the cast cannot overflow.
bool wholeNumber(float value, int& number) {
  if (!(value >= 0 && value <= 2e9f) || std::floor(value) != value) return false;
  number = static_cast<int>(value);
  return true;
}

// Turns the numbers of one row into an item; empty text when they make one.
std::string makeItem(float firstFrame, float lastFrame, const float* keyframes, int keyframeCount,
                     int optionalFrom, ExportItem& item) {
  if (!wholeNumber(firstFrame, item.firstFrame) || !wholeNumber(lastFrame, item.lastFrame)) {
    return "frame numbers must be whole numbers";
  }
  if (item.firstFrame < 1 || item.lastFrame < item.firstFrame) {
    return "a span must run from frame 1 or later to a last frame not before its first";
  }
  item.keyframes.clear();
  for (int k = 0; k < keyframeCount; ++k) {
    int keyframe = 0;
    if (!wholeNumber(keyframes[k], keyframe)) return "keyframes must be whole numbers";
    // A zero stands for no keyframe only from index optionalFrom on: with 3, a scene's fourth and
    // fifth may be 0, while a 0 among the first three fails as outside its span.
    const bool none = keyframe == 0 && k >= optionalFrom;
    if (!none && (keyframe < item.firstFrame || keyframe > item.lastFrame)) {
      return "keyframe " + std::to_string(keyframe) + " lies outside its span";
    }
    item.keyframes.push_back(keyframe);
  }
  return "";
}

// Gaps between rows pass, overlaps and duplicates do not: after a row ending at 100 the next may
// start at 101 or 150, but not at 100.
std::string checkOrder(const std::vector<ExportItem>& items) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (items[i].firstFrame <= items[i - 1].lastFrame) {
      return "row " + std::to_string(i + 1) + " starts before the row above it ends";
    }
  }
  return "";
}

bool tableExists(const std::string& fileName) {
  // With an error code the test does not throw; a path that cannot be examined counts as no table.
  std::error_code error;
  return fs::is_regular_file(fileName, error);
}

ExportProblem readShots(const std::string& fileName, std::vector<ExportItem>& items) {
  std::vector<ShotRow> rows;
  if (!readCompleteShotRows(fileName, rows)) {
    return {fileName, "malformed shot table: expected rows of five numbers and nothing else"};
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const float keyframes[] = {rows[r].keyframe1, rows[r].keyframe2, rows[r].keyframe3};
    ExportItem item;
    item.number = static_cast<int>(r + 1);
    // optionalFrom equals the count here, so none of a shot's three keyframes may be 0.
    const std::string problem =
        makeItem(rows[r].firstFrame, rows[r].lastFrame, keyframes, 3, 3, item);
    if (!problem.empty()) {
      return {fileName, "malformed shot table, row " + std::to_string(r + 1) + ": " + problem};
    }
    items.push_back(item);
  }
  const std::string problem = checkOrder(items);
  if (problem.empty()) return {};
  return {fileName, "malformed shot table: " + problem};
}

ExportProblem readScenes(const std::string& fileName, std::vector<ExportItem>& items) {
  std::vector<SceneRow> rows;
  if (!readCompleteSceneRows(fileName, rows)) {
    return {fileName, "malformed scene table: expected rows of seven numbers and nothing else"};
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ExportItem item;
    item.number = static_cast<int>(r + 1);
    // A scene of one shot has no fourth and fifth keyframe.
    const std::string problem =
        makeItem(rows[r].firstFrame, rows[r].lastFrame, rows[r].keyframes, 5, 3, item);
    if (!problem.empty()) {
      return {fileName, "malformed scene table, row " + std::to_string(r + 1) + ": " + problem};
    }
    items.push_back(item);
  }
  const std::string problem = checkOrder(items);
  if (problem.empty()) return {};
  return {fileName, "malformed scene table: " + problem};
}

}  // namespace

ExportProblem loadExportTable(const std::string& videoPath, bool scenes, ExportTable& table) {
  table = ExportTable{};
  table.scenes = scenes;
  const std::string shotName = resultName(videoPath, "_shots.txt");
  const std::string sceneName = resultName(videoPath, "_scenes.txt");
  if (scenes) {
    if (!tableExists(sceneName)) return {sceneName, "no scene table here (run shotscene first)"};
    return readScenes(sceneName, table.items);
  }
  if (!tableExists(shotName)) return {shotName, "no shot table here (run shotscene first)"};
  ExportProblem problem = readShots(shotName, table.items);
  // A missing scene table is no problem for a shot export, but a malformed one is.
  if (!problem.empty() || !tableExists(sceneName)) return problem;
  problem = readScenes(sceneName, table.sceneItems);
  if (!problem.empty()) return problem;
  for (ExportItem& shot : table.items) {
    for (const ExportItem& scene : table.sceneItems) {
      // Scenes cannot overlap after checkOrder, so at most one matches. A shot that starts in a
      // gap between scenes keeps scene 0.
      if (shot.firstFrame >= scene.firstFrame && shot.firstFrame <= scene.lastFrame) {
        shot.scene = scene.number;
      }
    }
  }
  return {};
}

ExportProblem loadShotItems(const std::string& videoPath, std::vector<ExportItem>& shots) {
  // readShots appends, so items left from an earlier call would stay in front.
  shots.clear();
  const std::string shotName = resultName(videoPath, "_shots.txt");
  if (!tableExists(shotName)) return {shotName, "no shot table here (run shotscene first)"};
  return readShots(shotName, shots);
}

const std::vector<ExportItem>& sceneItemsOf(const ExportTable& table) {
  return table.scenes ? table.items : table.sceneItems;
}

std::string itemLabel(const ExportTable& table) { return table.scenes ? "Scene" : "Shot"; }

}  // namespace shotscene_internal
