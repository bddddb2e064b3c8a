#include "output/scene_table.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr int kNumbersPerRecord = 7;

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
  std::vector<TimelineSpan> spans;
  float numbers[kNumbersPerRecord];
  for (;;) {
    for (int k = 0; k < kNumbersPerRecord; ++k) {
      if (!(table >> numbers[k])) return spans;
    }
    spans.push_back(TimelineSpan{numbers[0], numbers[1]});
  }
}

std::vector<SceneRecord> readSceneRecords(const std::string& fileName) {
  std::ifstream table(fileName);
  std::vector<SceneRecord> scenes;
  for (;;) {
    SceneRecord scene;
    if (!(table >> scene.firstFrame >> scene.lastFrame >> scene.keyframe1 >> scene.keyframe2 >>
          scene.keyframe3 >> scene.keyframe4 >> scene.keyframe5)) {
      return scenes;
    }
    scenes.push_back(scene);
  }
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
