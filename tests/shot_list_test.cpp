/*
 * Checks how abrupt cuts and gradual transitions are merged into one list of shots that covers the
 * video without gaps. Each case gives the last frames of the abrupt shots and scores at some curve
 * entries; assembleShotList returns the shots with their three keyframes. The expected rows fix
 * the score limit, the least distance between a gradual cut and other cuts, and the keyframe
 * rounding.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shots/shot_list.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

struct ListCase {
  const char* what;
  int frameCount;
  // Includes the last frame of the video, which closes the final shot.
  std::vector<int> abruptEnds;
  std::vector<std::pair<int, float>> transitions;  // (curve entry, transitionScore)
  std::vector<std::vector<int>> expectedShots;     // first, last, keyframes 1..3
};

class ShotList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ShotList, TilesTheVideoWithQuarterPointKeyframes) {
  const ListCase& c = GetParam();
  std::vector<ShotRecord> abrupt;
  for (int end : c.abruptEnds) {
    ShotRecord shot;
    // The end is all that is given; first frames and keyframes in the result come from
    // assembleShotList.
    shot.lastFrame = end;
    abrupt.push_back(shot);
  }
  // One entry per pair of neighbouring frames, so a one-frame video has an empty curve.
  std::vector<CurvePoint> curve(c.frameCount - 1);
  for (const auto& [entry, score] : c.transitions) curve[entry].transitionScore = score;

  const std::vector<ShotRecord> shots = assembleShotList(abrupt, curve, c.frameCount);
  std::vector<std::vector<int>> rows;
  for (const ShotRecord& s : shots) {
    rows.push_back({s.firstFrame, s.lastFrame, s.keyframe1, s.keyframe2, s.keyframe3});
  }
  EXPECT_EQ(rows, c.expectedShots);
}

// A transition at entry e ends a shot at frame e + 1: entry 111 would cut at 112, 12 frames after
// 100, and is dropped, while entry 112 cuts at 113. Keyframes are one, two and three steps after
// the first frame, a step being (last - first) / 4 rounded down: for 121 to 301 it is 45, giving
// 166, 211 and 256. Shots of up to four frames have step 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, ShotList,
    ::testing::Values(
        ListCase{"no cut gives one shot with quarter keyframes", 1000, {1000}, {},
                 {{1, 1000, 250, 499, 748}}},
        ListCase{"a transition six frames after a cut is dropped and the scan skips past it", 500,
                 {120, 500}, {{125, 0.9f}, {300, 0.9f}},
                 {{1, 120, 30, 59, 88}, {121, 301, 166, 211, 256}, {302, 500, 351, 400, 449}}},
        ListCase{"a transition exactly 12 frames from a cut is dropped", 500, {100, 500}, {{111, 0.9f}},
                 {{1, 100, 25, 49, 73}, {101, 500, 200, 299, 398}}},
        ListCase{"a transition 13 frames from a cut becomes a cut", 500, {100, 500}, {{112, 0.9f}},
                 {{1, 100, 25, 49, 73}, {101, 113, 104, 107, 110}, {114, 500, 210, 306, 402}}},
        ListCase{"the float nearest 0.3 passes", 200, {200}, {{99, 0.3f}},
                 {{1, 100, 25, 49, 73}, {101, 200, 125, 149, 173}}},
        ListCase{"a score of 0.2 does not pass", 200, {200}, {{99, 0.2f}}, {{1, 200, 50, 99, 148}}},
        ListCase{"of two transitions 10 entries apart only the first cuts", 300, {300},
                 {{99, 0.9f}, {109, 0.9f}}, {{1, 100, 25, 49, 73}, {101, 300, 150, 199, 248}}},
        ListCase{"a gradual cut never falls within 12 frames of the end", 200, {200}, {{190, 0.9f}},
                 {{1, 200, 50, 99, 148}}},
        ListCase{"a two-frame shot has all keyframes at its first frame", 100, {40, 42, 100}, {},
                 {{1, 40, 10, 19, 28}, {41, 42, 41, 41, 41}, {43, 100, 57, 71, 85}}},
        ListCase{"a four-frame shot has all keyframes at its first frame", 100, {4, 8, 100}, {},
                 {{1, 4, 1, 1, 1}, {5, 8, 5, 5, 5}, {9, 100, 31, 53, 75}}},
        ListCase{"a one-frame video is one shot", 1, {1}, {}, {{1, 1, 1, 1, 1}}}),
    CaseName());

TEST(ShotListCapacity, HoldsMoreThanTenThousandCuts) {
  const int frameCount = 30001;
  std::vector<ShotRecord> abrupt;
  // Gives 10000 ends, 3 to 30000, and the one-frame shot added below makes 10001. Abrupt cuts may
  // lie this close; the 12-frame distance does not thin them out.
  for (int end = 3; end < frameCount; end += 3) {
    ShotRecord shot;
    shot.lastFrame = end;
    abrupt.push_back(shot);
  }
  ShotRecord last;
  last.lastFrame = frameCount;
  abrupt.push_back(last);
  const std::vector<ShotRecord> shots =
      assembleShotList(abrupt, std::vector<CurvePoint>(frameCount - 1), frameCount);
  ASSERT_EQ(shots.size(), abrupt.size());
  EXPECT_GT(shots.size(), 10000u);
  EXPECT_EQ(shots.back().lastFrame, frameCount);
  EXPECT_EQ(shots.back().firstFrame, shots[shots.size() - 2].lastFrame + 1);
}

}  // namespace
