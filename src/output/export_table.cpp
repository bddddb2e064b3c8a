#include "output/export_table.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "output/result_names.h"
#include "output/scene_table.h"
#include "output/shot_table.h"

namespace fs = std::filesystem;

namespace {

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
    const bool none = keyframe == 0 && k >= optionalFrom;
    if (!none && (keyframe < item.firstFrame || keyframe > item.lastFrame)) {
      return "keyframe " + std::to_string(keyframe) + " lies outside its span";
    }
    item.keyframes.push_back(keyframe);
  }
  return "";
}

std::string checkOrder(const std::vector<ExportItem>& items) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (items[i].firstFrame <= items[i - 1].lastFrame) {
      return "row " + std::to_string(i + 1) + " starts before the row above it ends";
    }
  }
  return "";
}

bool tableExists(const std::string& fileName) {
  std::error_code error;
  return fs::is_regular_file(fileName, error);
}

std::string readShots(const std::string& fileName, std::vector<ExportItem>& items) {
  std::vector<ShotRow> rows;
  if (!readCompleteShotRows(fileName, rows)) {
    return "malformed shot table " + fileName + ": expected rows of five numbers and nothing else";
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const float keyframes[] = {rows[r].keyframe1, rows[r].keyframe2, rows[r].keyframe3};
    ExportItem item;
    item.number = static_cast<int>(r + 1);
    const std::string problem =
        makeItem(rows[r].firstFrame, rows[r].lastFrame, keyframes, 3, 3, item);
    if (!problem.empty()) {
      return "malformed shot table " + fileName + ", row " + std::to_string(r + 1) + ": " + problem;
    }
    items.push_back(item);
  }
  const std::string problem = checkOrder(items);
  return problem.empty() ? "" : "malformed shot table " + fileName + ": " + problem;
}

std::string readScenes(const std::string& fileName, std::vector<ExportItem>& items) {
  std::vector<SceneRow> rows;
  if (!readCompleteSceneRows(fileName, rows)) {
    return "malformed scene table " + fileName + ": expected rows of seven numbers and nothing else";
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ExportItem item;
    item.number = static_cast<int>(r + 1);
    // A scene of one shot has no fourth and fifth keyframe.
    const std::string problem =
        makeItem(rows[r].firstFrame, rows[r].lastFrame, rows[r].keyframes, 5, 3, item);
    if (!problem.empty()) {
      return "malformed scene table " + fileName + ", row " + std::to_string(r + 1) + ": " +
             problem;
    }
    items.push_back(item);
  }
  const std::string problem = checkOrder(items);
  return problem.empty() ? "" : "malformed scene table " + fileName + ": " + problem;
}

}  // namespace

std::string loadExportTable(const std::string& videoPath, bool scenes, ExportTable& table) {
  table = ExportTable{};
  table.scenes = scenes;
  const std::string shotName = resultName(videoPath, "_shots.txt");
  const std::string sceneName = resultName(videoPath, "_scenes.txt");
  if (scenes) {
    if (!tableExists(sceneName)) return "no scene table " + sceneName + " (run shotscene first)";
    return readScenes(sceneName, table.items);
  }
  if (!tableExists(shotName)) return "no shot table " + shotName + " (run shotscene first)";
  std::string problem = readShots(shotName, table.items);
  if (!problem.empty() || !tableExists(sceneName)) return problem;
  problem = readScenes(sceneName, table.sceneItems);
  if (!problem.empty()) return problem;
  for (ExportItem& shot : table.items) {
    for (const ExportItem& scene : table.sceneItems) {
      if (shot.firstFrame >= scene.firstFrame && shot.firstFrame <= scene.lastFrame) {
        shot.scene = scene.number;
      }
    }
  }
  return "";
}

std::string itemLabel(const ExportTable& table) { return table.scenes ? "Scene" : "Shot"; }
