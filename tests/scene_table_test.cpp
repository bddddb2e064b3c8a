/*
 * Checks the text of the scene table, the frame spans read back from it and the name of the
 * timeline file beside it. Scene records go through sceneTableText and replaceFile into a
 * temporary folder; the tests then compare the bytes, or what readSceneTimes makes of them. The
 * spans taken straight from memory must equal those that went through the file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "output/scene_table.h"
#include "support/result_files.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

SceneRecord scene(int first, int last, int k1, int k2, int k3, int k4, int k5) {
  return SceneRecord{first, last, k1, k2, k3, k4, k5};
}

// The middle scene has zeros in its last two keyframe places; they are written out, so a line
// holds seven numbers in any case.
const std::vector<SceneRecord> kThreeScenes = {scene(1, 1200, 300, 450, 600, 900, 1100),
                                               scene(1201, 1500, 1275, 1349, 1423, 0, 0),
                                               scene(1501, 4000, 1600, 2000, 2500, 3000, 3900)};

struct TableCase {
  const char* what;
  std::vector<SceneRecord> scenes;
  const char* expected;
};

class SceneTable : public ::testing::TestWithParam<TableCase> {};

// Each table is written as the run writes it, over an older one of other
// scenes, which it replaces whole.
TEST_P(SceneTable, HoldsOneLinePerSceneWithoutALineEndAfterTheLast) {
  TempDir dir;
  // The older table has 36 characters, more than the one-scene and the empty table that replace
  // it, so a remainder of it would show. An empty string from replaceFile means success.
  ASSERT_EQ(replaceFile(dir.file("a_scenes.txt"),
                        sceneTableText({scene(1, 90, 10, 20, 30, 40, 50), scene(91, 99, 95, 0, 0, 0, 0)})),
            "");
  ASSERT_EQ(replaceFile(dir.file("a_scenes.txt"), sceneTableText(GetParam().scenes)), "");
  // Checked on its own because the table without scenes expects empty content, which says little
  // about whether the file is there.
  EXPECT_TRUE(fileExists(dir.file("a_scenes.txt")));
  EXPECT_EQ(readFile(dir.file("a_scenes.txt")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SceneTable,
    ::testing::Values(
        TableCase{"line ends between records and none after the last", kThreeScenes,
                  "1 1200 300 450 600 900 1100\n1201 1500 1275 1349 1423 0 0\n1501 4000 1600 2000 2500 3000 3900"},
        TableCase{"one scene is one line without line end", {scene(1, 250, 63, 125, 187, 0, 0)},
                  "1 250 63 125 187 0 0"},
        TableCase{"no scene gives an empty file in place of an old one", {}, ""}),
    CaseName());

// The scene timeline takes its spans from the scenes in memory: exactly what
// the table gives back when read.
TEST(SceneTimes, ReadBackTheFirstAndLastFrameOfEveryRecord) {
  TempDir dir;
  ASSERT_EQ(replaceFile(dir.file("a_scenes.txt"), sceneTableText(kThreeScenes)), "");
  const std::vector<TimelineSpan> spans = readSceneTimes(dir.file("a_scenes.txt"));
  const std::vector<TimelineSpan> inMemory = sceneTimelineSpans(kThreeScenes);
  ASSERT_EQ(spans.size(), kThreeScenes.size());
  ASSERT_EQ(inMemory.size(), kThreeScenes.size());
  for (std::size_t s = 0; s < spans.size(); ++s) {
    EXPECT_EQ(spans[s].firstFrame, kThreeScenes[s].firstFrame);
    EXPECT_EQ(spans[s].lastFrame, kThreeScenes[s].lastFrame);
    EXPECT_EQ(inMemory[s].firstFrame, spans[s].firstFrame);
    EXPECT_EQ(inMemory[s].lastFrame, spans[s].lastFrame);
  }
}

TEST(SceneTimes, CountOnlyCompleteRecords) {
  TempDir dir;
  // The second record has its first and last frame but only four of seven numbers, so it gives no
  // span.
  std::ofstream(dir.file("a_scenes.txt")) << "1 100 10 20 30 0 0\n101 200 110 120";
  const std::vector<TimelineSpan> spans = readSceneTimes(dir.file("a_scenes.txt"));
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].lastFrame, 100);
}

TEST(SceneTimes, AMissingTableGivesNoSpan) {
  TempDir dir;
  EXPECT_TRUE(readSceneTimes(dir.file("none_scenes.txt")).empty());
}

// The folder name has a dot too; it stays, because the change is confined to the last four
// characters.
TEST(SceneTimeline, TakesTheTableNameWithSrtForItsLastFourCharacters) {
  EXPECT_EQ(sceneTimelineName("/data/clips.final/match_scenes.txt"),
            "/data/clips.final/match_scenes.srt");
}

}  // namespace
