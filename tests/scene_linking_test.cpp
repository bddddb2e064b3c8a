/*
 * Checks how shots are linked by colour and frame gap, and how links become votes for scene
 * starts. Signatures with hand-set bins give exact distances, which pin down shotDistance,
 * findShotLinks and the cache that findShotLinks keeps between calls. literalSceneStartVotes is
 * first checked on small cases whose links can be followed by hand. It then serves as the
 * reference for sceneStartVotes, on seeded random films and on trials placed exactly at their
 * limits: for the same rows, signatures and trials both must return the same votes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "scenes/shot_link_votes.h"
#include "scenes/shot_linking.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

// Consecutive shots of the given lengths from frame 1 on.
std::vector<ShotRow> rowsFromLengths(const std::vector<int>& lengths) {
  std::vector<ShotRow> rows;
  int next = 1;
  for (int length : lengths) {
    ShotRow row;
    row.firstFrame = static_cast<float>(next);
    // Both ends belong to the shot, hence the - 1: lengths 50 and 50 give frames 1 to 50 and 51 to
    // 100, with no frame between them.
    row.lastFrame = static_cast<float>(next + length - 1);
    rows.push_back(row);
    next += length;
  }
  return rows;
}

// One full bin per channel: shots with the same bins are identical, others
// lie sqrt(6) apart.
KeyframeSignature oneBinSignature(int bin) {
  KeyframeSignature signature;
  // The channels lie one after another, so bin b of channel 2 is at 2 * kSignatureBins + b. Two
  // different bins differ by 1 in two places per channel, six in all, which is where sqrt(6) comes
  // from.
  for (int channel = 0; channel < 3; ++channel) signature.bins[channel * kSignatureBins + bin] = 1;
  return signature;
}

// Three keyframes per shot, all with the shot's bin.
std::vector<KeyframeSignature> oneBinShots(const std::vector<int>& bins) {
  std::vector<KeyframeSignature> signatures;
  // Shot s owns entries 3s to 3s + 2. The tests below index the signatures by this layout.
  for (int bin : bins) signatures.insert(signatures.end(), 3, oneBinSignature(bin));
  return signatures;
}

// What a white frame and a grey frame give: hue and saturation in bin 0;
// the grey one also has its value bin, the white one none (255 is not counted).
KeyframeSignature whiteSignature() {
  KeyframeSignature signature;
  signature.bins[0] = 1;
  signature.bins[kSignatureBins] = 1;
  return signature;
}

KeyframeSignature greySignature() {
  // Only one bin differs from the white signature, and by a full 1, so the distance is 1 without
  // any rounding.
  KeyframeSignature signature = whiteSignature();
  signature.bins[2 * kSignatureBins + 20] = 1;
  return signature;
}

// ---- Colour distance --------------------------------------------------------

TEST(ShotDistance, IsZeroWhenTwoShotsShareAKeyframe) {
  std::vector<KeyframeSignature> signatures = oneBinShots({1, 2});
  // Entry 5 is the third keyframe of shot 1 and entry 0 the first of shot 0, so the match is
  // missed if only keyframes at the same position are compared.
  signatures[5] = signatures[0];
  EXPECT_EQ(shotDistance(signatures, 0, 1), 0.0f);
}

TEST(ShotDistance, IsTheNearestOfTheNineKeyframePairs) {
  std::vector<KeyframeSignature> signatures = oneBinShots({1, 2});
  // The keyframes of shot 0 are all alike, so entry 4 lies 0.5 from each of them while the other
  // six pairs stay sqrt(6) apart. The result must not depend on which shot is named first.
  signatures[4] = signatures[2];
  signatures[4].bins[7] = 0.5f;  // differs by 0.5 in one bin from the first shot's third keyframe
  EXPECT_EQ(shotDistance(signatures, 0, 1), 0.5f);
  EXPECT_EQ(shotDistance(signatures, 1, 0), 0.5f);
}

TEST(ShotDistance, AWhiteAndAGreyShotAreExactlyOneApart) {
  const std::vector<KeyframeSignature> signatures = {whiteSignature(), whiteSignature(),
                                                     whiteSignature(), greySignature(),
                                                     greySignature(), greySignature()};
  EXPECT_EQ(shotDistance(signatures, 0, 1), 1.0f);
}

// ---- The literal trial ------------------------------------------------------

struct LiteralTrialRun {
  std::vector<ShotLink> links;
  std::vector<int> starts;
  DistanceCache cache;
};

// Runs the same trial twice: findShotLinks gives the links and the cache, literalSceneStartVotes
// the starts. The second call gets nothing from the first, so links and starts are only tied
// together by their equal inputs.
LiteralTrialRun runLiteralTrial(const std::vector<ShotRow>& rows,
                                const std::vector<KeyframeSignature>& signatures, int maxFrameGap,
                                double linkThreshold) {
  const int n = static_cast<int>(rows.size());
  LiteralTrialRun run;
  run.cache = makeDistanceCache(rows, n);
  std::vector<int> blocked;
  findShotLinks(blocked, run.cache, signatures, rows, run.links, n, maxFrameGap, linkThreshold);
  // One trial's votes are its scene starts: a vote of one where a scene starts.
  const std::vector<int> votes = literalSceneStartVotes(rows, signatures, n, {LinkTrial{maxFrameGap, linkThreshold}});
  for (int shot = 0; shot < n; ++shot) {
    if (votes[shot] == 1) run.starts.push_back(shot);
  }
  return run;
}

// Keeps the order in which the links were recorded, so the comparisons check that order too.
std::vector<std::pair<int, int>> linkPairs(const std::vector<ShotLink>& links) {
  std::vector<std::pair<int, int>> pairs;
  for (const ShotLink& link : links) pairs.emplace_back(link.earlierShot, link.laterShot);
  return pairs;
}

using Pairs = std::vector<std::pair<int, int>>;

struct TrialCase {
  const char* what;
  // One entry per shot; lengths and bins must have the same size.
  std::vector<int> lengths;
  std::vector<int> bins;  // alike shots share a bin
  int maxFrameGap;
  double linkThreshold;
  Pairs expectedLinks;
  std::vector<int> expectedStarts;
};

void PrintTo(const TrialCase& c, std::ostream* os) { *os << c.what; }

class LiteralTrial : public ::testing::TestWithParam<TrialCase> {};

TEST_P(LiteralTrial, LinksAlikeShotsAndStartsScenesOutsideTheLinks) {
  const TrialCase& c = GetParam();
  const LiteralTrialRun run =
      runLiteralTrial(rowsFromLengths(c.lengths), oneBinShots(c.bins), c.maxFrameGap, c.linkThreshold);
  EXPECT_EQ(linkPairs(run.links), c.expectedLinks);
  EXPECT_EQ(run.starts, c.expectedStarts);
}

const std::vector<int> kShortShots(7, 50);

// A start is a shot after shot 0 that no link covers. Bins 1 2 3 1 4 3 5 link shots 0 and 3 as
// well as 2 and 5; together these cover shots 0 to 5 and leave 6 as the only start. In the gap
// cases the middle shot is itself the gap: with 4299 frames it fills frames 51 to 4349 between the
// two alike shots. One frame more is too far even for a trial that allows 4999.
INSTANTIATE_TEST_SUITE_P(
    Trials, LiteralTrial,
    ::testing::Values(
        TrialCase{"no shot", {}, {}, 4999, 0.75, {}, {}},
        TrialCase{"one shot", {50}, {1}, 4999, 0.75, {}, {}},
        TrialCase{"threshold 0 links not even identical shots", kShortShots, {1, 1, 1, 1, 1, 1, 1},
                  4999, 0.0, {}, {1, 2, 3, 4, 5, 6}},
        TrialCase{"overlapping links both count", kShortShots, {1, 2, 3, 1, 4, 3, 5}, 4999, 0.5,
                  {{0, 3}, {2, 5}}, {6}},
        TrialCase{"the longest span is linked first and covers the shorter", kShortShots,
                  {1, 2, 2, 3, 1, 4, 5}, 4999, 0.5, {{0, 4}}, {5, 6}},
        TrialCase{"4299 frames between shots link when the gap allows 4299", {50, 4299, 50},
                  {1, 2, 1}, 4299, 0.5, {{0, 2}}, {}},
        TrialCase{"4299 frames between shots do not link under a gap of 4298", {50, 4299, 50},
                  {1, 2, 1}, 4298, 0.5, {}, {1, 2}},
        TrialCase{"4300 frames between shots never link", {50, 4300, 50}, {1, 2, 1}, 4999, 0.5, {},
                  {1, 2}}),
    CaseName());

TEST(LiteralTrial, APairInsideALinkIsNotExamined) {
  // Shots 1 and 3 are alike too (0.25 apart), but the link (0, 4) already holds them.
  std::vector<KeyframeSignature> signatures = oneBinShots({1, 2, 9, 2, 1, 4, 5});
  // Entries 9 to 11 are the keyframes of shot 3. The 0.25 keeps its distance from shot 1 above 0,
  // so that a computed value could be told from an untouched cache entry.
  for (int k = 9; k < 12; ++k) signatures[k].bins[30] = 0.25f;
  const LiteralTrialRun run = runLiteralTrial(rowsFromLengths(kShortShots), signatures, 4999, 0.5);
  ASSERT_EQ(linkPairs(run.links), (Pairs{{0, 4}}));
  DistanceCache cache = run.cache;
  EXPECT_EQ(cache.at(1, 3), 0.0f);  // never computed
  // Shots 0 and 6 form the longest span, with 250 frames between them, and longer spans are tried
  // first, so their distance was stored before the link (0, 4) turned up.
  EXPECT_EQ(cache.at(0, 6), std::sqrt(6.0f));  // examined before the link was found
}

TEST(LiteralTrial, AComputedDistanceOfOneKeepsThePairApartInLaterTrials) {
  const std::vector<ShotRow> rows = rowsFromLengths({50, 50});
  const std::vector<KeyframeSignature> signatures = {whiteSignature(), whiteSignature(),
                                                     whiteSignature(), greySignature(),
                                                     greySignature(), greySignature()};
  DistanceCache cache = makeDistanceCache(rows, 2);
  std::vector<int> blocked;
  std::vector<ShotLink> links;
  // Both calls share one cache. The first finds no stored distance, works out 1 and leaves the
  // pair unblocked; the second meets the stored 1 and marks the pair. What blocked holds therefore
  // depends on earlier trials and not on the signatures alone, and a new cache for each call would
  // hide this.
  findShotLinks(blocked, cache, signatures, rows, links, 2, 4999, 0.75);
  // blocked was handed over empty and is read as a table of n by n, so with two shots the pair (0,
  // 1) is at 0 * 2 + 1.
  EXPECT_EQ(blocked[0 * 2 + 1], 0);
  EXPECT_EQ(cache.at(0, 1), 1.0f);
  findShotLinks(blocked, cache, signatures, rows, links, 2, 4999, 0.75);
  EXPECT_EQ(blocked[0 * 2 + 1], 1);
  EXPECT_TRUE(links.empty());
}

TEST(LiteralTrial, ADistanceOfZeroIsComputedAgainAndStillLinks) {
  const std::vector<ShotRow> rows = rowsFromLengths({50, 50});
  const std::vector<KeyframeSignature> signatures = oneBinShots({3, 3});
  DistanceCache cache = makeDistanceCache(rows, 2);
  std::vector<int> blocked;
  std::vector<ShotLink> links;
  // An entry not yet computed also reads 0, so a true distance of 0 cannot be recognised as stored
  // and must not be taken for a blocked pair. The links vector is passed in again as well: a
  // second round that appended to it would hold the pair twice.
  for (int trial = 0; trial < 2; ++trial) {
    findShotLinks(blocked, cache, signatures, rows, links, 2, 4999, 0.01);
    EXPECT_EQ(linkPairs(links), (Pairs{{0, 1}}));
    EXPECT_EQ(cache.at(0, 1), 0.0f);
  }
}

// ---- The trials at film scale against the literal trials --------------------

struct Film {
  std::vector<ShotRow> rows;
  std::vector<KeyframeSignature> signatures;
};

KeyframeSignature randomHistograms(std::mt19937& random) {
  std::uniform_real_distribution<float> bin(0, 1);
  KeyframeSignature signature;
  for (float& b : signature.bins) b = bin(random);
  // Scales each channel to a sum of 1, as in a histogram of shares.
  for (int channel = 0; channel < 3; ++channel) {
    float sum = 0;
    for (int b = 0; b < kSignatureBins; ++b) sum += signature.bins[channel * kSignatureBins + b];
    for (int b = 0; b < kSignatureBins; ++b) signature.bins[channel * kSignatureBins + b] /= sum;
  }
  return signature;
}

// A variant of a setting's look: the base histograms mixed with some noise.
KeyframeSignature varied(const KeyframeSignature& base, float noise, std::mt19937& random) {
  const KeyframeSignature other = randomHistograms(random);
  KeyframeSignature signature;
  for (int b = 0; b < kSignatureLength; ++b) {
    // The weights add up to 1, so the channel sums stay at 1. Noise 0 would give the base itself,
    // noise 1 a look that has nothing to do with it.
    signature.bins[b] = (1 - noise) * base.bins[b] + noise * other.bins[b];
  }
  return signature;
}

std::vector<int> randomLengths(std::mt19937& random, int shots, int shortest, int longest) {
  std::uniform_int_distribution<int> length(shortest, longest);
  std::vector<int> lengths(shots);
  for (int& l : lengths) l = length(random);
  return lengths;
}

// Shots in runs of alike looks, with keyframe noise that puts distances
// across the whole threshold range.
std::vector<KeyframeSignature> settingsOfShots(std::mt19937& random, int shots) {
  std::vector<KeyframeSignature> settings;
  for (int s = 0; s < 6; ++s) settings.push_back(randomHistograms(random));
  std::uniform_int_distribution<int> runLength(1, 6);
  std::uniform_int_distribution<int> settingOf(0, 5);
  std::uniform_real_distribution<float> noise(0.05f, 1.0f);
  std::vector<KeyframeSignature> signatures;
  int setting = 0;
  int left = 0;
  for (int s = 0; s < shots; ++s) {
    // The shot that draws a run length is not counted in it: a drawn 1 gives a run of two shots, a
    // drawn 6 one of seven. left drops to -1 here for a moment and is set again at once. The same
    // setting can be drawn twice in a row, which makes a run longer still.
    if (left-- == 0) {
      setting = settingOf(random);
      left = runLength(random);
    }
    // Noise is drawn for each keyframe, so the three keyframes of a shot lie at different
    // distances from their setting.
    for (int k = 0; k < 3; ++k) signatures.push_back(varied(settings[setting], noise(random), random));
  }
  return signatures;
}

// One generator serves lengths and signatures in turn, so an added or moved draw changes
// everything after it. The standard fixes the numbers of mt19937 but not those of the
// distributions, so a seed may give another film under another standard library. Votes of these
// films can be compared between the two functions but not written down as constants.
Film settingsFilm(unsigned seed, int shots, int shortest, int longest) {
  std::mt19937 random(seed);
  Film film;
  film.rows = rowsFromLengths(randomLengths(random, shots, shortest, longest));
  film.signatures = settingsOfShots(random, shots);
  return film;
}

Film shortShotsFilm(unsigned seed) { return settingsFilm(seed, 60, 20, 400); }
Film longShotsFilm(unsigned seed) { return settingsFilm(seed, 40, 150, 2500); }
// 80 shots of at most 3 frames fill no more than 240 frames. The shortest gap of a drawn trial is
// 700, so the gap never keeps two shots apart here.
Film oneFrameShotsFilm(unsigned seed) { return settingsFilm(seed, 80, 1, 3); }
Film manyPartnersFilm(unsigned seed) { return settingsFilm(seed, 120, 5, 80); }

Film zeroSignaturesFilm(unsigned seed) {
  Film film = settingsFilm(seed, 50, 20, 600);
  std::mt19937 random(seed + 1);
  std::bernoulli_distribution unreadable(0.3);
  for (KeyframeSignature& signature : film.signatures) {
    // About three keyframes in ten become all zero. Two such keyframes are equal, so shots with
    // nothing else in common can link through them.
    if (unreadable(random)) signature = KeyframeSignature{};
  }
  return film;
}

Film repeatedKeyframesFilm(unsigned seed) {
  Film film = settingsFilm(seed, 50, 20, 600);
  std::mt19937 random(seed + 2);
  std::uniform_int_distribution<std::size_t> entry(0, film.signatures.size() - 1);
  // In C++17 the right side of an assignment is evaluated first, so the first draw names the
  // source and the second the target. Both may be the same entry, and then nothing changes.
  for (int copy = 0; copy < 40; ++copy) film.signatures[entry(random)] = film.signatures[entry(random)];
  return film;
}

Film whiteAndGreyFilm(unsigned seed) {
  Film film = settingsFilm(seed, 40, 20, 600);
  std::mt19937 random(seed + 3);
  std::uniform_int_distribution<int> look(0, 3);
  for (std::size_t s = 0; s < film.rows.size(); ++s) {
    const int l = look(random);
    // Looks 2 and 3 leave the shot as it is, so about a quarter of the shots turn white and a
    // quarter grey.
    if (l >= 2) continue;
    for (int k = 0; k < 3; ++k) film.signatures[3 * s + k] = l == 0 ? whiteSignature() : greySignature();
  }
  return film;
}

// Lengths that put many pairs exactly 4 299 or 4 300 frames apart.
Film farApartEdgeFilm(unsigned seed) {
  std::mt19937 random(seed);
  // 4299 frames is the widest gap that can link, 4300 the first that cannot. A single long shot
  // can make either, and so can sums such as 4298 + 1 and 4298 + 2.
  const int pieces[] = {1, 2, 4297, 4298, 4299, 4300};
  std::uniform_int_distribution<int> piece(0, 5);
  std::vector<int> lengths(45);
  for (int& l : lengths) l = pieces[piece(random)];
  Film film;
  film.rows = rowsFromLengths(lengths);
  // Alike enough that the gap alone decides most links.
  const KeyframeSignature base = randomHistograms(random);
  std::uniform_real_distribution<float> noise(0.0f, 0.3f);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    for (int k = 0; k < 3; ++k) film.signatures.push_back(varied(base, noise(random), random));
  }
  return film;
}

Film singleShotFilm(unsigned seed) { return settingsFilm(seed, 1, 20, 900); }

struct VoteCase {
  const char* what;
  // A function and its seed instead of a finished film, so that a film is built only when its case
  // runs and not while the tests are being registered.
  Film (*film)(unsigned seed);
  unsigned seed;
};

void PrintTo(const VoteCase& c, std::ostream* os) { *os << c.what; }

class FilmScaleVotes : public ::testing::TestWithParam<VoteCase> {};

TEST_P(FilmScaleVotes, EqualTheLiteralTrialsVotes) {
  const Film film = GetParam().film(GetParam().seed);
  const int n = static_cast<int>(film.rows.size());
  const std::vector<LinkTrial> trials = drawLinkTrials(kLinkTrialCount);
  const std::vector<int> literal = literalSceneStartVotes(film.rows, film.signatures, n, trials);
  const std::vector<int> fast = sceneStartVotes(film.rows, film.signatures, n, trials);
  EXPECT_EQ(fast, literal);
  ASSERT_EQ(static_cast<int>(fast.size()), n);
  // Without this check two functions that both returned nothing but zeros would pass. Shot 0 is
  // skipped because it gets no vote, and a film of one shot then has nothing left to check.
  if (n > 1) {
    // Neither always nor never: the trials really disagree somewhere.
    EXPECT_TRUE(std::any_of(fast.begin() + 1, fast.end(),
                            [](int v) { return v > 0 && v < kLinkTrialCount; }));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Films, FilmScaleVotes,
    ::testing::Values(VoteCase{"short shots in settings", shortShotsFilm, 1},
                      VoteCase{"short shots in other settings", shortShotsFilm, 2},
                      VoteCase{"long shots around every frame gap", longShotsFilm, 3},
                      VoteCase{"one frame shots all close together", oneFrameShotsFilm, 4},
                      VoteCase{"many close partners per shot", manyPartnersFilm, 14},
                      VoteCase{"unreadable keyframes with zero signatures", zeroSignaturesFilm, 5},
                      VoteCase{"repeated keyframes at distance 0", repeatedKeyframesFilm, 6},
                      VoteCase{"white and grey shots exactly 1 apart", whiteAndGreyFilm, 7},
                      VoteCase{"pairs 4299 and 4300 frames apart", farApartEdgeFilm, 8},
                      VoteCase{"a single shot", singleShotFilm, 10}),
    CaseName());

// Trials whose gap is exactly the frames between two shots and whose
// threshold is exactly their distance, or just above, or 0.
TEST(FilmScaleVotes, EqualTheLiteralTrialsVotesAtTheEdgesOfTheTrialParameters) {
  for (const Film& film : {shortShotsFilm(11), repeatedKeyframesFilm(12), longShotsFilm(13)}) {
    const int n = static_cast<int>(film.rows.size());
    std::vector<LinkTrial> trials;
    for (int i = 0; i + 1 < n; i += 3) {
      // Takes pairs up to six shots apart, from neighbours with no frame between them to gaps that
      // no trial can link.
      for (int j = i + 1; j < n && j <= i + 6; ++j) {
        const int gap = static_cast<int>(framesBetween(film.rows[i], film.rows[j]));
        const double distance = shotDistance(film.signatures, i, j);
        // Gap and distance come from the pair itself. A threshold equal to the distance does not
        // link, just as threshold 0 does not link identical shots; the next larger double does if
        // the gap allows it, and gap - 1 is one frame too narrow. For neighbours gap - 1 is -1, a
        // limit no drawn trial has.
        trials.push_back(LinkTrial{gap, distance});
        // nextafter steps towards 1.0, so the threshold ends up just above the distance only while
        // the distance is below 1.
        trials.push_back(LinkTrial{gap, std::nextafter(distance, 1.0)});
        trials.push_back(LinkTrial{gap - 1, std::nextafter(distance, 1.0)});
        trials.push_back(LinkTrial{gap, 0.0});
      }
    }
    EXPECT_EQ(sceneStartVotes(film.rows, film.signatures, n, trials),
              literalSceneStartVotes(film.rows, film.signatures, n, trials));
  }
}

// A hand-made table may hold a row out of time order: shot 1 lies far past
// the others, so shots 0 and 2, alike and with no frame between them, still
// link past it (the two lie close; only a search that assumes time order
// would stop at shot 1). Trials: one that links them, one that links nothing.
TEST(FilmScaleVotes, ForRowsOutOfTimeOrderLinkPastTheFarShot) {
  std::vector<ShotRow> rows = rowsFromLengths({50, 50, 50});
  ShotRow far;
  far.firstFrame = 9001;
  far.lastFrame = 9050;
  rows.insert(rows.begin() + 1, far);
  const std::vector<KeyframeSignature> signatures = oneBinShots({1, 2, 1, 3});
  const std::vector<LinkTrial> trials = {LinkTrial{700, 0.5}, LinkTrial{700, 0.0}};
  // The first trial links shots 0 and 2, which covers 1 and 2 and leaves 3 as a start. The second
  // links nothing, so 1, 2 and 3 all start a scene. Added up this is 0, 1, 1, 2.
  EXPECT_EQ(sceneStartVotes(rows, signatures, 4, trials), (std::vector<int>{0, 1, 1, 2}));
}

TEST(FilmScaleVotes, NoShotGivesNoVote) {
  EXPECT_TRUE(sceneStartVotes({}, {}, 0, drawLinkTrials(10)).empty());
}

}  // namespace
