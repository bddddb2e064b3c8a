/*
 * Checks the three steps that turn frame similarities into transition candidates.
 * analyzeSimilarityCurve smooths the pair values, findCurveMinima looks for dips with their bounds
 * and depth, and groupTransitionCandidates joins nearby dips into scored candidates. The last two
 * work in place on a vector of CurvePoint and read what the step before left there. The tests fill
 * in just those fields by hand, so each of these steps is checked without the ones before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shots/similarity_curve.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

std::vector<CurvePoint> curveFromSmoothed(const std::vector<float>& smoothed) {
  std::vector<CurvePoint> curve(smoothed.size());
  for (std::size_t i = 0; i < smoothed.size(); ++i) curve[i].smoothedSimilarity = smoothed[i];
  return curve;
}

std::vector<PairScores> pairsWithSimilarity(const std::vector<float>& similarity) {
  std::vector<PairScores> pairs(similarity.size());
  for (std::size_t i = 0; i < similarity.size(); ++i) pairs[i].similarity = similarity[i];
  return pairs;
}

TEST(CurveSmoothing, AveragesElevenPairsAndFixesTheEnds) {
  std::vector<float> similarity(40);
  // Multiples of 0.25 are exact in binary, so the sums carry no rounding and the averages can be
  // compared without tolerance.
  for (int i = 0; i < 40; ++i) similarity[i] = static_cast<float>(i % 4) * 0.25f;
  const std::vector<CurvePoint> curve = analyzeSimilarityCurve(pairsWithSimilarity(similarity), 41);
  ASSERT_EQ(curve.size(), 40u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(curve[i].smoothedSimilarity, 0.0f) << i;
  for (int i = 35; i < 40; ++i) EXPECT_EQ(curve[i].smoothedSimilarity, 1.0f) << i;
  // Eleven pairs of the repeating 0, 0.25, 0.5, 0.75 are two rounds (3.0) and
  // three more from the window's own phase: from pair 0 they add 0.75, from
  // pair 1 1.5, from pair 2 1.25, from pair 3 1.0.
  const float windowSums[4] = {3.75f, 4.5f, 4.25f, 4.0f};
  // Entry i averages pairs i - 5 to i + 5, so entry 5 is the first with a full window, starting at
  // pair 0, and entry 34 the last, ending at pair 39.
  for (int i = 5; i <= 34; ++i) {
    EXPECT_EQ(curve[i].smoothedSimilarity, windowSums[(i - 5) % 4] / 11.0f) << i;
  }
}

TEST(CurveSmoothing, ShortVideosGetOnlyTheFixedValuesClippedToTheCurve) {
  for (int frameCount = 1; frameCount <= 11; ++frameCount) {
    const std::vector<float> similarity(frameCount - 1, 0.5f);
    const std::vector<CurvePoint> curve =
        analyzeSimilarityCurve(pairsWithSimilarity(similarity), frameCount);
    ASSERT_EQ(static_cast<int>(curve.size()), frameCount - 1);
    for (int i = 0; i < frameCount - 1; ++i) {
      // The last five entries are 1 and the ones before them 0. Where the two ends overlap, 1
      // wins: 8 frames give 7 entries, of which 0 and 1 are 0 and 2 to 6 are 1; with 6 frames or
      // fewer no 0 is left.
      const float expected = i >= frameCount - 6 ? 1.0f : 0.0f;
      EXPECT_EQ(curve[i].smoothedSimilarity, expected) << frameCount << " frames, entry " << i;
      EXPECT_EQ(curve[i].transitionScore, 0.0f);
    }
  }
}

struct MinimumCase {
  const char* what;
  std::vector<float> smoothed;
  int minimum;  // -1: no minimum anywhere
  int leftBound;
  int rightBound;
  float depth;
};

class CurveMinima : public ::testing::TestWithParam<MinimumCase> {};

TEST_P(CurveMinima, FindsBoundsAndDepth) {
  const MinimumCase& c = GetParam();
  std::vector<CurvePoint> curve = curveFromSmoothed(c.smoothed);
  // Reads the smoothed values and writes bounds and depth into the same entries.
  findCurveMinima(curve);
  if (c.minimum < 0) {
    for (const CurvePoint& point : curve) EXPECT_EQ(point.minimumDepth, 0.0f);
    return;
  }
  EXPECT_EQ(curve[c.minimum].leftBound, static_cast<float>(c.leftBound));
  EXPECT_EQ(curve[c.minimum].rightBound, static_cast<float>(c.rightBound));
  EXPECT_EQ(curve[c.minimum].minimumDepth, c.depth);
}

// The depth is the drop from the left bound plus the drop from the right bound: in the first case
// (1 - 0.5) + (1 - 0.5) = 1. A bound is the last entry of a flat top, so 7 and not 6 on the right.
// In the last case the curve never falls after entry 5, so the right bound 4 of the dip at entry 2
// is used again.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CurveMinima,
    ::testing::Values(
        MinimumCase{"a dip is bounded by the tops of its descent and rise",
                    {1, 1, 1, 0.8f, 0.5f, 0.8f, 1, 1, 0.9f, 0.9f}, 4, 2, 7, 1.0f},
        MinimumCase{"a flat bottom is no minimum", {1, 1, 0.8f, 0.5f, 0.5f, 0.8f, 1, 1, 0.9f}, -1, 0, 0, 0},
        MinimumCase{"a monotone curve has no minimum", {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, -1, 0, 0, 0},
        MinimumCase{"a first minimum that never falls again keeps right bound 1",
                    {1, 1, 0.5f, 0.75f, 1, 1, 1}, 2, 1, 1, std::fabs(0.5f - 1.0f) * 2},
        MinimumCase{"the last minimum before a constant tail reuses the previous right bound",
                    {1, 1, 0.5f, 1, 1, 0.6f, 1, 1, 1, 1}, 5, 4, 4, std::fabs(0.6f - 1.0f) * 2}),
    CaseName());

// A curve of frameCount - 1 entries, with the given minima already found.
struct Minimum {
  int at;
  float depth;
  int leftBound;
  int rightBound;
};

// Takes the place of the smoothing and the search for minima; smoothed values stay unset, as the
// grouping cases are built from depths and bounds alone.
std::vector<CurvePoint> curveWithMinima(int frameCount, const std::vector<Minimum>& minima) {
  std::vector<CurvePoint> curve(frameCount - 1);
  for (const Minimum& m : minima) {
    curve[m.at].minimumDepth = m.depth;
    curve[m.at].leftBound = static_cast<float>(m.leftBound);
    curve[m.at].rightBound = static_cast<float>(m.rightBound);
  }
  return curve;
}

struct Candidate {
  int centre;
  float score;
  int start;
  int end;
};

struct GroupCase {
  const char* what;
  int frameCount;
  std::vector<Minimum> minima;
  std::vector<Candidate> expected;
};

class CandidateGrouping : public ::testing::TestWithParam<GroupCase> {};

TEST_P(CandidateGrouping, MarksCandidateCentres) {
  const GroupCase& c = GetParam();
  std::vector<CurvePoint> curve = curveWithMinima(c.frameCount, c.minima);
  groupTransitionCandidates(curve);
  std::vector<Candidate> found;
  for (int i = 0; i < static_cast<int>(curve.size()); ++i) {
    // A score other than 0 is what marks an entry as a candidate centre. They are gathered in
    // curve order, so the expected lists must be sorted by centre.
    if (curve[i].transitionScore != 0) {
      found.push_back({i, curve[i].transitionScore, static_cast<int>(curve[i].transitionStart),
                       static_cast<int>(curve[i].transitionEnd)});
    }
  }
  ASSERT_EQ(found.size(), c.expected.size());
  for (std::size_t k = 0; k < found.size(); ++k) {
    EXPECT_EQ(found[k].centre, c.expected[k].centre);
    EXPECT_EQ(found[k].score, c.expected[k].score);
    EXPECT_EQ(found[k].start, c.expected[k].start);
    EXPECT_EQ(found[k].end, c.expected[k].end);
  }
}

// A depth of about 0.15 starts a group, and minima of at least about 0.05 within 13 entries of the
// starter join it. The score is the sum of the depths, start and end are the outermost bounds, and
// the expected centre is the mean position rounded down: 41, 50 and 54 give 145 / 3, so 48.
// Starters lie from 13 to 85 here, which keeps 13 entries on both sides inside the curve's 0 to
// 98. The sums are written in position order because they are compared exactly.
INSTANTIATE_TEST_SUITE_P(
    Rules, CandidateGrouping,
    ::testing::Values(
        GroupCase{"a depth of the float nearest 0.15 starts a candidate", 100, {{50, 0.15f, 45, 55}},
                  {{50, 0.15f, 45, 55}}},
        GroupCase{"a depth just below 0.15 starts none", 100, {{50, 0.1499f, 45, 55}}, {}},
        GroupCase{"weaker minima within 13 entries join and move the centre", 100,
                  {{41, 0.06f, 38, 43}, {50, 0.4f, 45, 52}, {54, 0.1f, 53, 58}},
                  {{48, 0.06f + 0.4f + 0.1f, 38, 58}}},
        GroupCase{"a depth of the float nearest 0.05 joins the group", 100,
                  {{50, 0.4f, 45, 52}, {60, 0.05f, 58, 62}}, {{55, 0.4f + 0.05f, 45, 62}}},
        GroupCase{"minima 14 entries away stay out of the group", 100,
                  {{36, 0.1f, 30, 37}, {50, 0.4f, 45, 52}, {64, 0.1f, 63, 66}}, {{50, 0.4f, 45, 52}}},
        GroupCase{"a strong minimum already grouped does not start its own candidate", 100,
                  {{30, 0.4f, 28, 31}, {40, 0.3f, 39, 42}, {52, 0.1f, 51, 54}},
                  {{35, 0.4f + 0.3f, 28, 42}}},
        GroupCase{"a later group may take in a minimum grouped before", 100,
                  {{30, 0.4f, 28, 31}, {40, 0.3f, 39, 42}, {52, 0.3f, 51, 54}},
                  {{35, 0.4f + 0.3f, 28, 42}, {46, 0.3f + 0.3f, 39, 54}}},
        GroupCase{"the last strong minimum looked at is frame count minus 15", 100,
                  {{85, 0.4f, 84, 98}}, {{85, 0.4f, 84, 98}}},
        GroupCase{"a strong minimum nearer the end is not looked at", 100, {{86, 0.4f, 85, 90}}, {}},
        GroupCase{"a strong minimum before entry 13 is not looked at", 100, {{12, 0.4f, 10, 14}}, {}}),
    CaseName());

}  // namespace
