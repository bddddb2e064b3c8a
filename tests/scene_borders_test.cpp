/*
 * Checks where scene borders fall for given votes, and which rule is named for a single border. A
 * border carries the number of the shot it precedes, counted from 0 as the index into the votes.
 * The first suite compares whole border lists; the second asks for one decision and runs the
 * placement on the same votes, so the two functions must agree. The cases sit on either side of
 * the limits 1900 and 2900 and at both ends of the row.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "scenes/scene_borders.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

struct BorderCase {
  const char* what;
  std::vector<int> votes;  // one per trial shot, n = votes.size()
  std::vector<int> expectedBorders;
};

// GoogleTest finds this overload through the type's namespace and prints the description instead
// of the raw bytes of the case.
void PrintTo(const BorderCase& c, std::ostream* os) { *os << c.what; }

class SceneBorders : public ::testing::TestWithParam<BorderCase> {};

TEST_P(SceneBorders, LieWhereTheVotesAreHighEnough) {
  const BorderCase& c = GetParam();
  EXPECT_EQ(placeSceneBorders(c.votes, static_cast<int>(c.votes.size())), c.expectedBorders);
}

// Both limits are strict. A previous shot with exactly 1900 votes gets no border itself, yet
// already raises the next shot's limit to 2900. In {0, 2000, 3000, 3000, 0, 0} shot 1 is too near
// the start for a border, but its votes still count: shot 2 passes with 3000, and shot 3 is
// refused after that pair. With six votes only shots 2 to 4 can have a border.
INSTANTIATE_TEST_SUITE_P(
    Votes, SceneBorders,
    ::testing::Values(
        BorderCase{"one clear start gives one border", {0, 0, 0, 2000, 0, 0}, {3}},
        BorderCase{"after 1950 votes the next shot needs more than 2900", {0, 0, 1950, 1950, 0, 0},
                   {2}},
        BorderCase{"two strong starts in a row give a scene of one shot", {0, 0, 3000, 3000, 0, 0},
                   {2, 3}},
        BorderCase{"a strong start after a strong and a fair one is no border",
                   {0, 2000, 3000, 3000, 0, 0}, {2}},
        BorderCase{"exactly 1900 votes are not enough", {0, 0, 0, 1900, 0, 0}, {}},
        BorderCase{"1901 votes are enough", {0, 0, 0, 1901, 0, 0}, {3}},
        BorderCase{"after exactly 1900 votes 2900 are not enough", {0, 0, 1900, 2900, 0, 0}, {}},
        BorderCase{"after exactly 1900 votes 2901 are enough", {0, 0, 1900, 2901, 0, 0}, {3}},
        BorderCase{"exactly 2900 votes before do not count as strong", {0, 2000, 2900, 3000, 0, 0},
                   {3}},
        BorderCase{"shot 1 never starts a scene of its own", {0, 10000, 0, 0, 0, 0}, {}},
        BorderCase{"the last trial shot never starts a scene", {0, 0, 0, 0, 0, 10000}, {}},
        BorderCase{"the shot before the last trial shot can", {0, 0, 0, 0, 10000, 0}, {4}},
        BorderCase{"three trial shots leave no room for a border", {0, 10000, 10000}, {}},
        BorderCase{"no trial shot", {}, {}}),
    CaseName());

struct DecisionCase {
  const char* what;
  std::vector<int> votes;  // one per trial shot, n = votes.size()
  // May equal votes.size(), one past the last vote, for the border before the last row.
  int shot;                // the border before this shot
  BorderDecision expected;
};

void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.what; }

class SceneBorderDecisions : public ::testing::TestWithParam<DecisionCase> {};

// What the report says of a border is the rule that placed it or kept it out.
TEST_P(SceneBorderDecisions, NameTheRuleThatDecided) {
  const DecisionCase& c = GetParam();
  const int n = static_cast<int>(c.votes.size());
  EXPECT_EQ(sceneBorderDecision(c.votes, n, c.shot), c.expected);
  const std::vector<int> borders = placeSceneBorders(c.votes, n);
  // Tested in both directions: a border decision needs the shot in the list exactly once, and any
  // other decision needs it not to be there once.
  EXPECT_EQ(std::count(borders.begin(), borders.end(), c.shot) == 1, c.expected == BorderDecision::border);
}

// Each refusal is isolated from the others: 1950 passes the lower limit but not the raised one,
// 3000 passes both and fails only because of the pair before it, and 10000 leaves the position as
// the sole reason.
INSTANTIATE_TEST_SUITE_P(
    Votes, SceneBorderDecisions,
    ::testing::Values(
        DecisionCase{"a clear start is a border", {0, 0, 0, 2000, 0, 0}, 3, BorderDecision::border},
        DecisionCase{"exactly 1900 starts link too often", {0, 0, 0, 1900, 0, 0}, 3, BorderDecision::linkedTooOften},
        DecisionCase{"after 1950 starts 1950 are not enough", {0, 0, 1950, 1950, 0, 0}, 3,
                     BorderDecision::besideDoubtful},
        DecisionCase{"after 1950 starts 2901 are enough", {0, 0, 1950, 2901, 0, 0}, 3, BorderDecision::border},
        DecisionCase{"no third border after a strong and a fair one", {0, 2000, 3000, 3000, 0, 0}, 3,
                     BorderDecision::afterStrongPair},
        DecisionCase{"the border before the second shot is never one", {0, 10000, 0, 0, 0, 0}, 1,
                     BorderDecision::nearStart},
        DecisionCase{"nor the one before the last trial shot", {0, 0, 0, 0, 0, 10000}, 5, BorderDecision::nearEnd},
        DecisionCase{"nor the one before the last row, which no trial sees", {0, 0, 0, 0, 0, 10000}, 6,
                     BorderDecision::nearEnd}),
    CaseName());

}  // namespace
