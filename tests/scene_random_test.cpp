/*
 * Checks the random source of the link trials and how its numbers become trials. nextSceneRandom
 * must give one fixed sequence, linkTrialFromDraws scales two draws to a frame gap and a colour
 * threshold, and drawLinkTrials takes the numbers in pairs, the gap first. An extra or swapped
 * draw would therefore change the trials after it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "scenes/scene_random.h"
#include "scenes/link_trials.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

TEST(SceneRandom, GivesTheFixedSequenceFromItsFirstDraw) {
  SceneRandom random;
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected) EXPECT_EQ(nextSceneRandom(random), value);
}

TEST(SceneRandom, StaysWithinFifteenBits) {
  SceneRandom random;
  // Each bound starts at the opposite end, so the test passes only if the draws reach both 0 and
  // the maximum. 200 000 draws are about six for each possible value.
  int lowest = kSceneRandomMax;
  int highest = 0;
  for (int d = 0; d < 200000; ++d) {
    const int value = nextSceneRandom(random);
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, kSceneRandomMax);
}

struct DrawCase {
  const char* what;
  int r1;
  int r2;
  int maxFrameGap;
  double linkThreshold;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.what; }

class TrialFromDraws : public ::testing::TestWithParam<DrawCase> {};

TEST_P(TrialFromDraws, ScalesTheDrawsToGapAndThreshold) {
  const LinkTrial trial = linkTrialFromDraws(GetParam().r1, GetParam().r2);
  EXPECT_EQ(trial.maxFrameGap, GetParam().maxFrameGap);
  EXPECT_DOUBLE_EQ(trial.linkThreshold, GetParam().linkThreshold);
}

// The gap is 700 plus the whole part of 4300 x r1 / 32768: 41 gives 5.38 and so 705, while 8192 is
// a quarter and gives exactly 1775. The threshold divides by 32767 instead, so the highest draw
// reaches 0.75 itself, whereas the gap stops at 4999.
INSTANTIATE_TEST_SUITE_P(
    Draws, TrialFromDraws,
    ::testing::Values(DrawCase{"lowest draws give the shortest gap and no threshold", 0, 0, 700, 0.0},
                      DrawCase{"highest draws give 4999 frames and 0.75", 32767, 32767, 4999, 0.75},
                      DrawCase{"a fraction of a frame is dropped from the gap", 41, 18467, 705,
                               18467 / 32767.0 * 0.75},
                      DrawCase{"a whole number of frames is not rounded", 8192, 16384, 1775,
                               16384 / 32767.0 * 0.75}),
    CaseName());

TEST(LinkTrials, DrawTheGapThenTheThresholdOfEveryTrial) {
  const std::vector<LinkTrial> trials = drawLinkTrials(3);
  ASSERT_EQ(trials.size(), 3u);
  EXPECT_EQ(trials[0].maxFrameGap, linkTrialFromDraws(41, 18467).maxFrameGap);
  EXPECT_EQ(trials[0].linkThreshold, linkTrialFromDraws(41, 18467).linkThreshold);
  EXPECT_EQ(trials[1].maxFrameGap, linkTrialFromDraws(6334, 26500).maxFrameGap);
  EXPECT_EQ(trials[1].linkThreshold, linkTrialFromDraws(6334, 26500).linkThreshold);
  // 15724 is the sixth number of the sequence, one past those listed in the first test.
  EXPECT_EQ(trials[2].maxFrameGap, linkTrialFromDraws(19169, 15724).maxFrameGap);
  EXPECT_EQ(trials[2].linkThreshold, linkTrialFromDraws(19169, 15724).linkThreshold);
}

// The trials of a run take the source's first 20 000 numbers: the last trial
// draws numbers 19 999 and 20 000 (23 533 and 6 051), and a later run starts
// again from the first.
TEST(LinkTrials, OfARunTakeTheSequenceToItsEndAndTheNextRunStartsAgain) {
  const std::vector<LinkTrial> run = drawLinkTrials(kLinkTrialCount);
  ASSERT_EQ(run.size(), static_cast<std::size_t>(kLinkTrialCount));
  EXPECT_EQ(run.back().maxFrameGap, 3788);  // 700 + floor(4300 x 23533 / 32768)
  // This is 6051 / 32767 x 0.75.
  EXPECT_DOUBLE_EQ(run.back().linkThreshold, 0.13850062562944426);
  const std::vector<LinkTrial> next = drawLinkTrials(1);
  EXPECT_EQ(next[0].maxFrameGap, 705);
  EXPECT_DOUBLE_EQ(next[0].linkThreshold, 18467 / 32767.0 * 0.75);
}

}  // namespace
