/*
 * Checks how borders between shots become scene records and how a scene's keyframes are chosen.
 * Rows of equal length let each keyframe number be traced to its shot, so the tests of
 * assembleSceneRecords can check which shots a record draws on as well as its frames.
 * chooseSceneKeyframes is tested by itself on signatures in five clear groups. The last test runs
 * the whole segmentation twice, to show that the keyframes do not depend on the state of OpenCV's
 * random generator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "scenes/scene_grouping.h"
#include "scenes/scene_records.h"
#include "scenes/scene_representatives.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

// Rows of 100 frames each with keyframes at 25, 50 and 75 frames in, so
// that every keyframe number names its own shot.
std::vector<ShotRow> hundredFrameRows(int count) {
  std::vector<ShotRow> rows;
  for (int s = 0; s < count; ++s) {
    // Row 2, for example, covers frames 201 to 300 and has keyframes 226, 251 and 276. A float
    // holds these numbers exactly, even for the 700 000 frames of the largest test.
    const float first = 1.0f + 100.0f * s;
    rows.push_back(ShotRow{first, first + 99, first + 25, first + 50, first + 75});
  }
  return rows;
}

// With every bin drawn at random no two entries are likely to be equal, which the check for five
// different keyframes needs.
std::vector<KeyframeSignature> distinctSignatures(int entries, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> bin(0, 1);
  std::vector<KeyframeSignature> signatures(entries);
  for (KeyframeSignature& signature : signatures) {
    for (float& b : signature.bins) b = bin(random);
  }
  return signatures;
}

std::vector<int> keyframesOf(const SceneRecord& record) {
  return {record.keyframe1, record.keyframe2, record.keyframe3, record.keyframe4, record.keyframe5};
}

// A scene expected over the shots firstShot..lastShot (the shots that give
// its keyframes) and the frames firstFrame..lastFrame.
struct ExpectedScene {
  // Shots count from 0, frames from 1. The two ranges are kept apart because the last scene's
  // frames can run on past the shots that give its keyframes.
  int firstShot;
  int lastShot;
  int firstFrame;
  int lastFrame;
};

struct GroupCase {
  const char* what;
  int rows;
  // A border is the index of the first shot of a new scene: with 8 rows, 3 gives scenes that draw
  // on shots 0 to 2 and 3 to 5.
  std::vector<int> borders;
  int frameCount;
  std::vector<ExpectedScene> scenes;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.what; }

class SceneRecords : public ::testing::TestWithParam<GroupCase> {};

TEST_P(SceneRecords, SpanTheirShotsWithKeyframesOfTheirOwnShots) {
  const GroupCase& c = GetParam();
  const std::vector<ShotRow> rows = hundredFrameRows(c.rows);
  const std::vector<GroupedScene> scenes =
      assembleSceneRecords(rows, distinctSignatures(3 * c.rows, 7), c.borders, c.frameCount);
  ASSERT_EQ(scenes.size(), c.scenes.size());
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    SCOPED_TRACE("scene " + std::to_string(s + 1));
    const SceneRecord& record = scenes[s].record;
    const ExpectedScene& expected = c.scenes[s];
    EXPECT_EQ(record.firstFrame, expected.firstFrame);
    EXPECT_EQ(record.lastFrame, expected.lastFrame);
    const std::vector<int> keyframes = keyframesOf(record);
    // A scene that draws on one shot takes over its three keyframes unchanged and fills up with 0.
    // A scene of several shots has five chosen ones in time order.
    if (expected.firstShot == expected.lastShot) {
      const ShotRow& shot = rows[expected.lastShot];
      EXPECT_EQ(keyframes, (std::vector<int>{static_cast<int>(shot.keyframe1),
                                             static_cast<int>(shot.keyframe2),
                                             static_cast<int>(shot.keyframe3), 0, 0}));
      EXPECT_EQ(scenes[s].keyframeCount, 3);
      continue;
    }
    EXPECT_EQ(scenes[s].keyframeCount, 5);
    EXPECT_TRUE(std::is_sorted(keyframes.begin(), keyframes.end()));
    // Collects every keyframe the scene may use, so that one taken from a neighbouring scene or
    // from the last two rows is caught.
    std::set<int> own;
    for (int shot = expected.firstShot; shot <= expected.lastShot; ++shot) {
      own.insert({static_cast<int>(rows[shot].keyframe1), static_cast<int>(rows[shot].keyframe2),
                  static_cast<int>(rows[shot].keyframe3)});
    }
    for (int keyframe : keyframes) EXPECT_EQ(own.count(keyframe), 1u) << keyframe;
    // Distinct looks: five different keyframes.
    EXPECT_EQ(std::set<int>(keyframes.begin(), keyframes.end()).size(), 5u);
  }
}

// With four or more rows the last two give no keyframes, so of 8 rows shot 5 is the last to be
// drawn on. The last scene's frames still run to the frame count: 805 in the border case, though
// the rows end at 800. The single row is the exception and ends at its own frame 100, not at 500.
INSTANTIATE_TEST_SUITE_P(
    Shots, SceneRecords,
    ::testing::Values(
        GroupCase{"no row gives no scene", 0, {}, 500, {}},
        GroupCase{"one row is its own scene up to its own last frame", 1, {}, 500, {{0, 0, 1, 100}}},
        GroupCase{"two rows give one scene of the whole video with the first shot's keyframes", 2,
                  {}, 500, {{0, 0, 1, 500}}},
        GroupCase{"three rows give one scene with the first shot's keyframes", 3, {}, 500,
                  {{0, 0, 1, 500}}},
        GroupCase{"four rows give five keyframes of the first two shots", 4, {}, 500,
                  {{0, 1, 1, 500}}},
        GroupCase{"without a border the last two rows give no keyframes", 8, {}, 800,
                  {{0, 5, 1, 800}}},
        GroupCase{"a border splits the shots and the last scene ends with the video", 8, {3}, 805,
                  {{0, 2, 1, 300}, {3, 5, 301, 805}}},
        GroupCase{"two adjacent borders make a scene of one shot", 8, {2, 3}, 800,
                  {{0, 1, 1, 200}, {2, 2, 201, 300}, {3, 5, 301, 800}}},
        GroupCase{"a border before the third-to-last row leaves the last scene one shot", 8, {5}, 800,
                  {{0, 4, 1, 500}, {5, 5, 501, 800}}}),
    CaseName());

TEST(SceneRecords, TheFirstSceneStartsAtFrameOneWhateverTheFirstRowSays) {
  std::vector<ShotRow> rows = hundredFrameRows(8);
  rows[0].firstFrame = 7;
  const std::vector<GroupedScene> scenes = assembleSceneRecords(rows, distinctSignatures(24, 3), {3}, 800);
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[0].record.firstFrame, 1);
}

TEST(SceneRecords, GrowPastTheOldCapacityOfSixThousandShots) {
  const int rowCount = 7000;
  const std::vector<ShotRow> rows = hundredFrameRows(rowCount);
  std::vector<int> borders;
  // Borders 2 to 6997 put shots 0 and 1 into one scene and give each shot from 2 to 6997 its own.
  // These 6996 borders make 6997 scenes, which is rowCount - 3, and the last one starts at row
  // 6997.
  for (int k = 2; k <= rowCount - 3; ++k) borders.push_back(k);
  const std::vector<GroupedScene> scenes =
      assembleSceneRecords(rows, distinctSignatures(3 * rowCount, 5), borders, 700000);
  ASSERT_EQ(scenes.size(), static_cast<std::size_t>(rowCount - 3));
  EXPECT_EQ(scenes.back().record.firstFrame, static_cast<int>(rows[rowCount - 3].firstFrame));
  EXPECT_EQ(scenes.back().record.lastFrame, 700000);
  EXPECT_EQ(scenes.back().record.keyframe1, static_cast<int>(rows[rowCount - 3].keyframe1));
}

// ---- Representatives ----------------------------------------------------------

// Five looks, three keyframes each, in time order: look g at indices 3g to
// 3g + 2. Within a look one bin takes 0, 0.05 and 0.1, so the keyframe with
// 0.05 lies on the look's centre; it is the first, second, third and again
// first of looks 0 to 3. In look 4 two keyframes are equally near (0, 0, 0.15).
std::vector<KeyframeSignature> fiveLooks(int firstIndex) {
  const float spread[5][3] = {{0.05f, 0, 0.1f}, {0, 0.05f, 0.1f}, {0, 0.1f, 0.05f}, {0.05f, 0.1f, 0}, {0, 0, 0.15f}};
  // Entries before firstIndex stay all zero and lie outside the scene, so a pick below firstIndex
  // shows that the range was not kept to.
  std::vector<KeyframeSignature> signatures(firstIndex + 15);
  for (int look = 0; look < 5; ++look) {
    for (int member = 0; member < 3; ++member) {
      KeyframeSignature& signature = signatures[firstIndex + 3 * look + member];
      // A full bin of its own keeps each look at least sqrt(2) from the others, while the
      // keyframes within a look differ by at most 0.15. The grouping into five is therefore clear.
      signature.bins[look * 20] = 1;
      signature.bins[look * 20 + 1] = spread[look][member];
    }
  }
  return signatures;
}

TEST(SceneRepresentatives, TakeTheKeyframeNearestEachLooksCentreTheEarliestOfEquals) {
  const int firstIndex = 9;
  const auto picks = chooseSceneKeyframes(fiveLooks(firstIndex), firstIndex, firstIndex + 14);
  // Look g starts at firstIndex + 3g, so the nearest members are at offsets 0, 3 + 1, 6 + 2 and 9.
  // In look 4 the centre is 0.05; the two zeros lie 0.05 from it and the third keyframe 0.1, so
  // the earlier zero at offset 12 wins.
  EXPECT_EQ(picks, (std::array<int, 5>{firstIndex, firstIndex + 4, firstIndex + 8, firstIndex + 9, firstIndex + 12}));
}

TEST(SceneRepresentatives, OfAlikeKeyframesStayInsideTheSceneAndIncludeItsFirst) {
  // Six equal signatures for five picks give the clustering nothing to tell apart. The test
  // therefore fixes only the order, the range, whose two ends both count, and the first pick.
  const std::vector<KeyframeSignature> zeros(12);
  const auto picks = chooseSceneKeyframes(zeros, 6, 11);
  EXPECT_TRUE(std::is_sorted(picks.begin(), picks.end()));
  EXPECT_EQ(picks[0], 6);
  for (int pick : picks) {
    EXPECT_GE(pick, 6);
    EXPECT_LE(pick, 11);
  }
}

// A run does not know what its thread drew before (another run, the caller's
// own clustering): its representatives must not depend on it, and the
// thread's generator goes on afterwards from where it was.
TEST(SceneRepresentatives, AreTheSameWhateverTheThreadDrewBefore) {
  std::vector<ShotRow> rows;
  for (int s = 0; s < 12; ++s) {
    const float first = 100.0f * s + 1;
    rows.push_back({first, first + 99, first + 24, first + 49, first + 74});
  }
  const std::vector<KeyframeSignature> signatures = distinctSignatures(3 * 12, 11);
  // Repeats the whole segmentation on the same rows and signatures, so that only the generator's
  // state can differ between two calls.
  const auto keyframes = [&] {
    std::vector<std::vector<int>> all;
    for (const SceneRecord& record : sceneRecords(runSceneSegmentation(rows, signatures))) {
      all.push_back(keyframesOf(record));
    }
    return all;
  };
  const std::vector<std::vector<int>> first = keyframes();
  ASSERT_FALSE(first.empty());
  // The fourth keyframe is 0 for a scene of one shot. In that case nothing would be clustered and
  // the comparison below would prove nothing.
  ASSERT_GT(first.front()[3], 0) << "a scene of several shots, whose keyframes are clustered";
  // Moves the thread's generator on, so the second run meets another state than the first did.
  for (int draw = 0; draw < 5; ++draw) cv::theRNG().next();
  // theRNG returns a reference, so the state has to be copied before the run to be compared after
  // it.
  const cv::RNG before = cv::theRNG();
  EXPECT_EQ(keyframes(), first);
  EXPECT_TRUE(cv::theRNG() == before);
}

}  // namespace
