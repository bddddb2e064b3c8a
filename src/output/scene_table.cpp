#include "output/scene_table.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr int kNumbersPerRecord = 7;

// Reads records until the first incomplete one; the stream tells where it
// stopped and the count of numbers how many were read in all.
std::vector<SceneRow> readRows(std::istream& table, std::size_t& numbersRead) {
  std::vector<SceneRow> rows;
  numbersRead = 0;
  float numbers[kNumbersPerRecord];
  for (;;) {
    for (int k = 0; k < kNumbersPerRecord; ++k) {
      if (!(table >> numbers[k])) return rows;
      ++numbersRead;
    }
    SceneRow row;
    row.firstFrame = numbers[0];
    row.lastFrame = numbers[1];
    for (int k = 0; k < 5; ++k) row.keyframes[k] = numbers[2 + k];
    rows.push_back(row);
  }
}

}  // namespace

bool writeSceneTable(const std::string& fileName, const std::vector<SceneRecord>& scenes) {
  std::FILE* file = std::fopen(fileName.c_str(), "w");
  if (file == nullptr) return false;
  bool written = true;
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    const SceneRecord& scene = scenes[s];
    // Line ends separate records; the file ends with the last keyframe's digits.
    if (std::fprintf(file, "%s%d %d %d %d %d %d %d", s == 0 ? "" : "\n", scene.firstFrame,
                     scene.lastFrame, scene.keyframe1, scene.keyframe2, scene.keyframe3,
                     scene.keyframe4, scene.keyframe5) < 0) {
      written = false;
    }
  }
  return std::fclose(file) == 0 && written;
}

std::vector<TimelineSpan> readSceneTimes(const std::string& fileName) {
  std::ifstream table(fileName);
  std::size_t numbersRead = 0;
  std::vector<TimelineSpan> spans;
  for (const SceneRow& row : readRows(table, numbersRead)) {
    spans.push_back(TimelineSpan{row.firstFrame, row.lastFrame});
  }
  return spans;
}

bool readCompleteSceneRows(const std::string& fileName, std::vector<SceneRow>& rows) {
  std::ifstream table(fileName);
  rows.clear();
  if (!table) return false;
  std::size_t numbersRead = 0;
  rows = readRows(table, numbersRead);
  return !rows.empty() && table.eof() && !table.bad() &&
         numbersRead == rows.size() * kNumbersPerRecord;
}

std::vector<SceneRecord> readSceneRecords(const std::string& fileName) {
  std::ifstream table(fileName);
  std::size_t numbersRead = 0;
  std::vector<SceneRecord> scenes;
  for (const SceneRow& row : readRows(table, numbersRead)) {
    SceneRecord scene;
    scene.firstFrame = static_cast<int>(row.firstFrame);
    scene.lastFrame = static_cast<int>(row.lastFrame);
    scene.keyframe1 = static_cast<int>(row.keyframes[0]);
    scene.keyframe2 = static_cast<int>(row.keyframes[1]);
    scene.keyframe3 = static_cast<int>(row.keyframes[2]);
    scene.keyframe4 = static_cast<int>(row.keyframes[3]);
    scene.keyframe5 = static_cast<int>(row.keyframes[4]);
    scenes.push_back(scene);
  }
  return scenes;
}

std::string sceneTimelineName(const std::string& sceneTableName) {
  const std::size_t kept = sceneTableName.size() >= 4 ? sceneTableName.size() - 4 : 0;
  return sceneTableName.substr(0, kept) + ".srt";
}

bool writeSceneTimeline(const std::string& sceneTableName, const std::vector<SceneRecord>& scenes,
                        float fps) {
  // The same frame numbers the table gives back as floats, but taken from the
  // scenes themselves so that a table that could not be written still has its timeline.
  std::vector<TimelineSpan> spans;
  for (const SceneRecord& scene : scenes) {
    spans.push_back({static_cast<float>(scene.firstFrame), static_cast<float>(scene.lastFrame)});
  }
  return writeSubtitleTimeline(sceneTimelineName(sceneTableName), "Scene", spans, fps);
}
