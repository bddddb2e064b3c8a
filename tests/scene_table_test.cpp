#include <gtest/gtest.h>

#include <fstream>

#include "output/scene_table.h"
#include "support/test_support.h"

namespace {

SceneRecord scene(int first, int last, int k1, int k2, int k3, int k4, int k5) {
  return SceneRecord{first, last, k1, k2, k3, k4, k5};
}

const std::vector<SceneRecord> kThreeScenes = {scene(1, 1200, 300, 450, 600, 900, 1100),
                                               scene(1201, 1500, 1275, 1349, 1423, 0, 0),
                                               scene(1501, 4000, 1600, 2000, 2500, 3000, 3900)};

TEST(SceneTable, PutsLineEndsBetweenRecordsAndNoneAfterTheLast) {
  TempDir dir;
  ASSERT_TRUE(writeSceneTable(dir.file("a_scenes.txt"), kThreeScenes));
  EXPECT_EQ(readFile(dir.file("a_scenes.txt")),
            "1 1200 300 450 600 900 1100\n1201 1500 1275 1349 1423 0 0\n1501 4000 1600 2000 2500 3000 3900");
}

TEST(SceneTable, OneSceneIsOneLineWithoutLineEnd) {
  TempDir dir;
  writeSceneTable(dir.file("a_scenes.txt"), {scene(1, 250, 63, 125, 187, 0, 0)});
  EXPECT_EQ(readFile(dir.file("a_scenes.txt")), "1 250 63 125 187 0 0");
}

TEST(SceneTable, NoSceneGivesAnEmptyFileInPlaceOfAnOldOne) {
  TempDir dir;
  writeSceneTable(dir.file("a_scenes.txt"), kThreeScenes);
  writeSceneTable(dir.file("a_scenes.txt"), {});
  EXPECT_TRUE(fileExists(dir.file("a_scenes.txt")));
  EXPECT_EQ(readFile(dir.file("a_scenes.txt")), "");
}

TEST(SceneTimes, ReadBackTheFirstAndLastFrameOfEveryRecord) {
  TempDir dir;
  writeSceneTable(dir.file("a_scenes.txt"), kThreeScenes);
  const std::vector<TimelineSpan> spans = readSceneTimes(dir.file("a_scenes.txt"));
  ASSERT_EQ(spans.size(), kThreeScenes.size());
  for (std::size_t s = 0; s < spans.size(); ++s) {
    EXPECT_EQ(spans[s].firstFrame, kThreeScenes[s].firstFrame);
    EXPECT_EQ(spans[s].lastFrame, kThreeScenes[s].lastFrame);
  }
}

TEST(SceneTimes, CountOnlyCompleteRecords) {
  TempDir dir;
  std::ofstream(dir.file("a_scenes.txt")) << "1 100 10 20 30 0 0\n101 200 110 120";
  const std::vector<TimelineSpan> spans = readSceneTimes(dir.file("a_scenes.txt"));
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].lastFrame, 100);
}

TEST(SceneTimes, AMissingTableGivesNoSpan) {
  TempDir dir;
  EXPECT_TRUE(readSceneTimes(dir.file("none_scenes.txt")).empty());
}

TEST(SceneTimeline, TakesTheTableNameWithSrtForItsLastFourCharacters) {
  EXPECT_EQ(sceneTimelineName("/data/clips.final/match_scenes.txt"),
            "/data/clips.final/match_scenes.srt");
}

std::vector<std::string> labelLines(const std::string& timeline) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  int lineInBlock = 0;
  while (start < timeline.size()) {
    const std::size_t end = timeline.find('\n', start);
    const std::string line = timeline.substr(start, end - start);
    if (lineInBlock == 2) lines.push_back(line);
    lineInBlock = (lineInBlock + 1) % 4;
    start = end + 1;
  }
  return lines;
}

TEST(SceneTimeline, LabelsTheScenesInGroupsOfFive) {
  TempDir dir;
  std::vector<SceneRecord> scenes;
  for (int s = 0; s < 7; ++s) scenes.push_back(scene(1 + 100 * s, 100 * (s + 1), 0, 0, 0, 0, 0));
  writeSceneTable(dir.file("a_scenes.txt"), scenes);
  writeSceneTimeline(dir.file("a_scenes.txt"), scenes, 25);
  const std::string timeline = readFile(dir.file("a_scenes.srt"));
  EXPECT_EQ(labelLines(timeline),
            (std::vector<std::string>{"Scene1 ", "Scene1 Scene2 ", "Scene1 Scene2 Scene3 ",
                                      "Scene1 Scene2 Scene3 Scene4 ",
                                      "Scene1 Scene2 Scene3 Scene4 Scene5 ", "Scene6 ",
                                      "Scene6 Scene7 "}));
  const std::string firstBlock = "1\n00:00:00.040 --> 00:00:04.000\nScene1 \n\n2\n";
  EXPECT_EQ(timeline.substr(0, firstBlock.size()), firstBlock);
}

TEST(SceneTimeline, IsEmptyWithoutAScene) {
  TempDir dir;
  writeSceneTable(dir.file("a_scenes.txt"), {});
  writeSceneTimeline(dir.file("a_scenes.txt"), {}, 25);
  EXPECT_TRUE(fileExists(dir.file("a_scenes.srt")));
  EXPECT_EQ(readFile(dir.file("a_scenes.srt")), "");
}

}  // namespace
