/*
 * Checks the cut detector on invented pair scores, without any video. A table of cases describes
 * the few pairs that differ from a uniformly alike video, and buildPairs expands a case into the
 * full list. Three tests run over that table: the shot ends, the account given of the remaining
 * drops, and the agreement of pair-by-pair detection with a scan of the whole. A second table
 * checks which rule is named for a drop that is not a cut.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shots/abrupt_cuts.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

// Well above both limits the cases probe, 0.03 for a drop and 0.05 for a dissimilar stretch.
constexpr float kAlike = 0.9f;

// Pairs count from 0 and shot ends from 1, so a cut at pair p ends a shot at frame p + 1. The last
// expected end is the frame count itself, which is no cut.
struct CutCase {
  const char* what;
  int frameCount;
  std::vector<std::pair<int, float>> lowPairs;  // (pair, similarity); other pairs are alike
  std::vector<int> pairsWithoutMatches;         // both match ratios 0
  std::vector<int> isolatedFrames;
  float frameRate;
  std::vector<int> expectedEnds;
};

// N frames make N - 1 pairs, none for a single frame. Pair numbers in a case must stay below that,
// as they index the vector unchecked. A pair listed both as low and as without matches ends up
// without matches.
std::vector<PairScores> buildPairs(const CutCase& c) {
  std::vector<PairScores> pairs(c.frameCount - 1);
  for (PairScores& pair : pairs) {
    pair.matchRatioEarlier = 0.5f;
    pair.matchRatioLater = 0.5f;
    pair.similarity = kAlike;
  }
  for (const auto& [pair, similarity] : c.lowPairs) pairs[pair].similarity = similarity;
  for (int pair : c.pairsWithoutMatches) {
    pairs[pair].matchRatioEarlier = 0;
    pairs[pair].matchRatioLater = 0;
    pairs[pair].similarity = 0;
  }
  return pairs;
}

class AbruptCuts : public ::testing::TestWithParam<CutCase> {};

// Every pair below the cut threshold (or without a match where the next pair
// matches again) is told of once: as a cut, or as a drop with its rule.
TEST_P(AbruptCuts, TellEveryOtherDropOnceWithItsRule) {
  const CutCase& c = GetParam();
  const std::vector<PairScores> pairs = buildPairs(c);
  std::vector<int> told;
  for (const ShotRecord& shot : detectAbruptCuts(pairs, c.frameCount, c.frameRate, c.isolatedFrames)) {
    // The final shot ends at the last frame without a cut and is left out. Subtracting 1 turns an
    // end back into its pair: the end 41 stands for pair 40.
    if (shot.lastFrame < c.frameCount) told.push_back(shot.lastFrame - 1);
  }
  for (const DroppedCut& dropped : droppedCuts(pairs, c.frameCount, c.frameRate, c.isolatedFrames)) {
    told.push_back(dropped.pair);
  }
  // Cuts and dropped cuts come from two calls, so they are merged by sorting. Duplicates are kept
  // on purpose: a pair told of twice makes the comparison fail.
  std::sort(told.begin(), told.end());
  std::vector<int> drops;
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const bool matched = pairs[p].matchRatioEarlier != 0 || pairs[p].matchRatioLater != 0;
    const bool nextMatched =
        p + 1 < pairs.size() && (pairs[p + 1].matchRatioEarlier != 0 || pairs[p + 1].matchRatioLater != 0);
    // In a run without matches only the last pair counts: for pairs 10, 11 and 12 that is 12,
    // since 13 matches again. A run reaching the end of the video counts for nothing.
    if (matched ? pairs[p].similarity < kDropSimilarity : nextMatched) drops.push_back(static_cast<int>(p));
  }
  EXPECT_EQ(told, drops);
}

TEST_P(AbruptCuts, EndsShotsWhereExpected) {
  const CutCase& c = GetParam();
  const std::vector<ShotRecord> shots =
      detectAbruptCuts(buildPairs(c), c.frameCount, c.frameRate, c.isolatedFrames);
  std::vector<int> ends;
  for (const ShotRecord& shot : shots) ends.push_back(shot.lastFrame);
  EXPECT_EQ(ends, c.expectedEnds);
}

// The cuts the decode settles while the pairs come in are those of the scan
// over the whole video, each once and in order: none settled too early, none
// missed. A flash is known once the frame after it has been measured.
TEST_P(AbruptCuts, FollowedAsThePairsComeInSettleTheSameCuts) {
  const CutCase& c = GetParam();
  std::vector<PairScores> pairs = buildPairs(c);
  // Alike frames after the case's own, so that every cut settles before the end.
  pairs.resize(pairs.size() + 100, PairScores{0, 0, 0.5f, 0.5f, kAlike});
  // With the added frames a drop once too near the end may become a cut, so the expected cuts come
  // from a fresh scan and not from expectedEnds.
  const int frameCount = static_cast<int>(pairs.size()) + 1;
  std::vector<int> whole;
  for (const ShotRecord& shot : detectAbruptCuts(pairs, frameCount, c.frameRate, c.isolatedFrames)) {
    if (shot.lastFrame < frameCount) whole.push_back(shot.lastFrame);
  }

  // One follower lives through the whole loop and carries what it has settled from call to call;
  // its frame rate is set before the first.
  AbruptCutFollower follower;
  follower.frameRate = c.frameRate;
  std::vector<int> followed;
  for (std::size_t known = 1; known <= pairs.size(); ++known) {
    const std::vector<PairScores> soFar(pairs.begin(), pairs.begin() + static_cast<long>(known));
    std::vector<int> flashesSoFar;
    for (int frame : c.isolatedFrames) {
      // A flash at frame 42 is passed on once 44 pairs are known. It vetoes a drop at pair 40, so
      // a follower that settled that pair with 43 pairs known would report a cut the whole scan
      // does not have.
      if (frame + 2 <= static_cast<int>(known)) flashesSoFar.push_back(frame);
    }
    for (int cut : followAbruptCuts(follower, soFar, flashesSoFar)) followed.push_back(cut);
  }
  EXPECT_EQ(followed, whole);
}

// After a cut at p the next pair examined is p + 2 + half the frame rate rounded down: 5 + 2 + 12
// = 19 at 25 fps, 5 + 2 + 14 = 21 at 29.97, and p + 2 at 0.9. A dissimilar stretch is the four
// pairs before the drop, all below 0.05, so a run of five pairs without matches vetoes its own
// last pair while a run of three does not. The float 0.03f lies just below 0.03 and 0.05f just
// above 0.05, which decides those two cases.
INSTANTIATE_TEST_SUITE_P(
    Rules, AbruptCuts,
    ::testing::Values(
        CutCase{"no drop gives one shot to the last frame", 100, {}, {}, {}, 25, {100}},
        CutCase{"drop at pair 1 ends the first shot at frame 2", 100, {{1, 0.01f}}, {}, {}, 25, {2, 100}},
        CutCase{"pair 0 is never examined", 100, {{0, 0.0f}}, {}, {}, 25, {100}},
        CutCase{"float nearest 0.03 counts as a drop", 100, {{40, 0.03f}}, {}, {}, 25, {41, 100}},
        CutCase{"similarity just above 0.03 is no drop", 100, {{40, 0.0301f}}, {}, {}, 25, {100}},
        CutCase{"drop four pairs after a cut is never examined at 25 fps", 100,
                {{5, 0.01f}, {9, 0.01f}, {18, 0.01f}}, {}, {}, 25, {6, 100}},
        CutCase{"next pair examined after a cut at p is p plus 14 at 25 fps", 100,
                {{5, 0.01f}, {19, 0.01f}}, {}, {}, 25, {6, 20, 100}},
        CutCase{"29.97 fps keeps cuts 16 pairs apart", 100, {{5, 0.01f}, {20, 0.01f}, {21, 0.01f}},
                {}, {}, 29.97f, {6, 22, 100}},
        CutCase{"frame rate 0.9 lets cuts come two pairs apart", 100, {{3, 0.01f}, {4, 0.01f}, {5, 0.01f}},
                {}, {}, 0.9f, {4, 6, 100}},
        CutCase{"a short run without matches cuts only at its last pair", 100, {}, {10, 11, 12}, {}, 25,
                {13, 100}},
        CutCase{"a long run without matches does not cut at all", 100, {}, {10, 11, 12, 13, 14}, {}, 25,
                {100}},
        CutCase{"flash at p plus 2 vetoes the cut", 100, {{40, 0.01f}}, {}, {42}, 25, {100}},
        CutCase{"flash at p vetoes the cut", 100, {{40, 0.01f}}, {}, {40}, 25, {100}},
        CutCase{"flash at p plus 3 does not veto", 100, {{40, 0.01f}}, {}, {43}, 25, {41, 100}},
        CutCase{"drop inside a dissimilar stretch is no cut", 100,
                {{6, 0.04f}, {7, 0.04f}, {8, 0.04f}, {9, 0.04f}, {10, 0.01f}}, {}, {}, 25, {100}},
        CutCase{"dissimilar stretch is not checked before pair 7", 100,
                {{2, 0.04f}, {3, 0.04f}, {4, 0.04f}, {5, 0.04f}, {6, 0.01f}}, {}, {}, 25, {7, 100}},
        CutCase{"float nearest 0.05 does not make a dissimilar stretch", 100,
                {{6, 0.05f}, {7, 0.04f}, {8, 0.04f}, {9, 0.04f}, {10, 0.01f}}, {}, {}, 25, {11, 100}},
        CutCase{"no cut ends a shot later than frame N minus 3", 20, {{16, 0.01f}, {17, 0.01f}}, {}, {},
                25, {17, 20}},
        CutCase{"two frames give one shot", 2, {{0, 0.0f}}, {}, {}, 25, {2}},
        CutCase{"one frame gives one shot", 1, {}, {}, {}, 25, {1}}),
    CaseName());

// The inner case supplies scores only; its name and expected ends stay empty because this suite
// does not read them.
struct DropCase {
  const char* what;
  CutCase scores;
  DroppedCut expected;  // the one drop that is no cut
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.what; }

class DroppedCuts : public ::testing::TestWithParam<DropCase> {};

// A case may hold real cuts as well, such as pair 5 in the spacing cases, but exactly one drop
// that is not a cut. Fields a case leaves out are compared too, at their defaults, so a rule must
// not fill in details belonging to another.
TEST_P(DroppedCuts, SayWhichRuleKeptTheDropOut) {
  const DropCase& c = GetParam();
  const std::vector<DroppedCut> dropped =
      droppedCuts(buildPairs(c.scores), c.scores.frameCount, c.scores.frameRate, c.scores.isolatedFrames);
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(dropped.size(), 1u);
  const DroppedCut& d = dropped[0];
  EXPECT_EQ(d.pair, c.expected.pair);
  EXPECT_EQ(d.veto, c.expected.veto);
  EXPECT_EQ(d.flashFrame, c.expected.flashFrame);
  EXPECT_EQ(d.cutPair, c.expected.cutPair);
  EXPECT_EQ(d.spacingFrames, c.expected.spacingFrames);
  EXPECT_EQ(d.stretchHighest, c.expected.stretchHighest);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DroppedCuts,
    ::testing::Values(
        DropCase{"the first pair is too near the start", {"", 100, {{0, 0.0f}}, {}, {}, 25, {}}, {0, CutVeto::nearStart}},
        DropCase{"a pair of the last three is too near the end", {"", 20, {{17, 0.01f}}, {}, {}, 25, {}},
                 {17, CutVeto::nearEnd}},
        DropCase{"a flash two frames on keeps the drop out", {"", 100, {{40, 0.01f}}, {}, {42}, 25, {}},
                 {40, CutVeto::flash, 42}},
        DropCase{"the pairs before already unlike", {"", 100, {{6, 0.04f}, {7, 0.045f}, {8, 0.04f}, {9, 0.04f},
                  {10, 0.01f}}, {}, {}, 25, {}},
                 {10, CutVeto::dissimilarStretch, 0, 0, 0, 0.045f}},
        DropCase{"a drop 4 pairs after a cut at 25 fps", {"", 100, {{5, 0.01f}, {9, 0.01f}}, {}, {}, 25, {}},
                 {9, CutVeto::closeAfterCut, 0, 5, 12}},
        DropCase{"a drop 15 pairs after a cut at 29.97 fps", {"", 100, {{5, 0.01f}, {20, 0.01f}}, {}, {}, 29.97f,
                  {}},
                 {20, CutVeto::closeAfterCut, 0, 5, 14}},
        DropCase{"the last pair of a run without matches, the run before it unlike", {"", 100, {}, {10, 11, 12, 13, 14},
                  {}, 25, {}},
                 {14, CutVeto::dissimilarStretch}}),
    CaseName());

}  // namespace
