/*
 * Checks the report page and the command-line program that writes it, mostly by searching the HTML
 * as text. One group builds an analysis record in memory, passes it through contentOf and
 * reportPage, and compares strip marks, cards, scenes and decision texts with values worked out by
 * hand. The other group makes small videos, runs the real program in a temporary folder and reads
 * back its page, tables, console lines and folder contents. Both groups share one numbering:
 * frames count from 1, pair p joins frames p + 1 and p + 2, and flashes are positions from 0. Most
 * expected numbers follow from that, so a change to it touches nearly every case.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "output/file_url.h"
#include "output/report_boundaries.h"
#include "output/report_page.h"
#include "output/report_thumbnails.h"
#include "output/report_votes.h"
#include "output/time_text.h"
#include "shots/shot_list.h"
#include "support/html_tags.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

// Frames per second given to the records built here and to most of the lossless videos. The
// hand-worked pages replace it with 16, where frame times are exact in binary.
constexpr float kRate = 25;

// Percent of the strip at a frame count from the start, as the page places it.
double stripPercent(double frames, int frameCount) { return 100.0 * frames / frameCount; }

// One entry of the candidate curve that holds a transition. The window start and end are curve
// entries counted from 0, like pair, so an entry e stands at the boundary after frame e + 1.
struct CandidateRow {
  int pair;
  float start;
  float end;
  TransitionVerdict verdict;
  // Where the check moved a confirmed window (a wipe's line window); -1: not moved.
  float checkedStart = -1;
  // Read together with checkedStart: contentOf copies both or neither, deciding by checkedStart
  // alone, so a row that sets a start has to give an end too.
  float checkedEnd = -1;
};

// One made-up analysis and, at the same time, what its page must show. The end lists rise, hold
// 1-based inclusive frames and finish with frameCount; contentOf builds ranges from them without
// checking this. A scene end should also be a shot end, as the section count in the test assigns
// whole shots to scenes.
struct PageCase {
  const char* what;
  int frameCount;
  std::vector<int> shotEnds;   // last frame of each final shot
  std::vector<int> sceneEnds;  // last frame of each scene
  std::vector<int> cutEnds;    // last frame of each shot cut by abrupt cuts alone
  std::vector<CandidateRow> candidates;
  std::vector<int> flashes;    // 0-based positions
};

// Turns last frames into adjoining shots, each starting one frame after the one before. The ends
// {90, 160, 300} give frames 1-90, 91-160 and 161-300. An empty list gives no shots; ends that do
// not rise would give shots that run backwards.
std::vector<ShotRecord> shotsEndingAt(const std::vector<int>& ends) {
  std::vector<ShotRecord> shots;
  int first = 1;
  for (int last : ends) {
    ShotRecord shot;
    shot.firstFrame = first;
    shot.lastFrame = last;
    // Set after both frame numbers, since the keyframes are placed from them.
    setQuarterKeyframes(shot);
    shots.push_back(shot);
    first = last + 1;
  }
  return shots;
}

// The verdicts that let a transition stand. An unreadable end counts as confirmed because such a
// candidate is kept, and contentOf, the expected mark class and the expected window all depend on
// this one answer.
bool confirmedVerdict(TransitionVerdict verdict) {
  return verdict == TransitionVerdict::kGradualChange || verdict == TransitionVerdict::kWipe ||
         verdict == TransitionVerdict::kEndsUnreadable;
}

// Builds the record that an analysis of the case would leave, with every per-pair list one shorter
// than the frame count. Thresholds, pair scores and scene votes stay at their defaults; tests that
// need them fill them in on the returned content before calling reportPage.
ReportContent contentOf(const PageCase& c) {
  ReportContent content;
  content.videoFileName = "clip.mp4";
  AnalysisRecord& a = content.analysis;
  a.frameRate = kRate;
  a.frameCount = c.frameCount;
  // A video of n frames has n - 1 neighbouring pairs. The curves and the verdicts are indexed by
  // the same pair number, so they must have the same length, and a frame count of at least 1 is
  // needed to keep the subtraction from going below zero.
  a.candidateCurve.assign(c.frameCount - 1, CurvePoint{});
  for (std::size_t i = 0; i < a.candidateCurve.size(); ++i) {
    // A smooth wave between 0.1 and 0.9, so the curve has varied values that all stay inside the 0
    // to 1 range of a similarity.
    a.candidateCurve[i].smoothedSimilarity = 0.5f + 0.4f * std::sin(0.1f * i);
  }
  a.verdicts.assign(c.frameCount - 1, TransitionVerdict::kNoCandidate);
  // Copied after the similarities are filled in and before the candidates are, so both curves
  // carry the same wave; the loop below then writes each candidate into both, with whatever the
  // check changed.
  a.checkedCurve = a.candidateCurve;
  for (const CandidateRow& row : c.candidates) {
    CurvePoint& found = a.candidateCurve[row.pair];
    found.transitionScore = 1;
    found.transitionStart = row.start;
    found.transitionEnd = row.end;
    CurvePoint& checked = a.checkedCurve[row.pair];
    checked = found;
    // A rejected candidate loses its score and window in the checked curve but keeps them in the
    // candidate curve, which is where the page can still find the window of a rejected mark. One
    // left to an abrupt cut is the exception: it is not confirmed, yet its checked entry stays as
    // found.
    if (!confirmedVerdict(row.verdict) && row.verdict != TransitionVerdict::kBesideAbruptCut) {
      checked.transitionScore = 0;
      checked.transitionStart = checked.transitionEnd = -1;
    }
    // Moves the window in the checked curve alone. The found window stays in the candidate curve,
    // so a page that drew the wrong one would be noticed: the moved wipe starts at entry 185
    // instead of 190.
    if (row.checkedStart >= 0) {
      checked.transitionStart = row.checkedStart;
      checked.transitionEnd = row.checkedEnd;
    }
    a.verdicts[row.pair] = row.verdict;
  }
  a.abruptShots = shotsEndingAt(c.cutEnds);
  a.isolatedFrames = c.flashes;
  a.shots = shotsEndingAt(c.shotEnds);
  // Scenes are laid end to end in the same way as shots, here with the first and last frame as
  // their two keyframes.
  int first = 1;
  for (int last : c.sceneEnds) {
    SceneRecord scene;
    scene.firstFrame = first;
    scene.lastFrame = last;
    scene.keyframe1 = first;
    scene.keyframe2 = last;
    content.scenes.push_back(scene);
    first = last + 1;
  }
  // Pictures are keyed by position from 0, while keyframes count from 1, hence the - 1. Entries
  // are made for each shot's second keyframe and not for the scene keyframes, which lets the
  // structure test expect exactly one picture per card. "AAAA" is well-formed base64 that is easy
  // to count.
  for (const ShotRecord& shot : a.shots) content.thumbnails[shot.keyframe2 - 1] = "AAAA";
  return content;
}

class ReportPageStructure : public ::testing::TestWithParam<PageCase> {};

// Checks one page in both directions: everything the case holds must be drawn at its place, and
// the total at the end proves that nothing else is marked.
TEST_P(ReportPageStructure, ShowsEveryShotSceneAndMarkWhereItBelongs) {
  const PageCase& c = GetParam();
  const std::string page = reportPage(contentOf(c));

  EXPECT_EQ(occurrences(page, "<a class=\"card\""), c.shotEnds.size());
  // The blank at the end of "block " and "band " matters: a second class name follows it, so the
  // search matches the element whatever that second name is, and does not match longer names such
  // as block-label.
  EXPECT_EQ(occurrences(page, "<rect class=\"block "), c.shotEnds.size());
  EXPECT_EQ(occurrences(page, "<section class=\"scene\""), c.sceneEnds.size());
  EXPECT_EQ(occurrences(page, "<rect class=\"band "), c.sceneEnds.size());
  EXPECT_EQ(occurrences(page, "data:image/jpeg;base64,AAAA"), c.shotEnds.size()) << "one thumbnail per card";

  // Each scene's section holds exactly the cards of the shots inside it.
  std::size_t shot = 0;
  // The shot counter is not reset between scenes, so each scene takes up where the one before
  // stopped. With shots ending at 90, 160, 300 and scenes at 160, 300, the first section must hold
  // two cards and the second one.
  for (std::size_t s = 0; s < c.sceneEnds.size(); ++s) {
    const std::size_t from = page.find("<section class=\"scene\" id=\"scene-" + std::to_string(s + 1) + "\"");
    const std::size_t to = page.find("</section>", from);
    // Has to come before substr, which throws when its start is npos. The search for the closing
    // tag above is harmless in that case, as it then finds nothing either.
    ASSERT_NE(from, std::string::npos);
    const std::string section = page.substr(from, to - from);
    std::size_t expected = 0;
    while (shot < c.shotEnds.size() && c.shotEnds[shot] <= c.sceneEnds[s]) ++shot, ++expected;
    EXPECT_EQ(occurrences(section, "<a class=\"card\""), expected) << "scene " << s + 1;
  }

  // A percentage as the page writes it: "12.345%".
  const auto percent = [](const std::string& value) {
    // std::stod stops at the percent sign by itself, so a missing sign would go unnoticed without
    // this check.
    EXPECT_EQ(value.back(), '%') << value;
    return std::stod(value);
  };
  std::set<int> cuts;
  for (const std::string& tag : tagsStartingWith(page, "<line class=\"mark cut\"")) {
    const int pair = std::stoi(attributeOf(tag, "data-pair"));
    // The mark stands on the boundary between the two frames of the pair. Pair 89 joins frames 90
    // and 91, so in a video of 300 frames it lies at 90 / 300 = 30 %. The tolerance covers the
    // three decimals the page writes.
    EXPECT_NEAR(percent(attributeOf(tag, "x1")), stripPercent(pair + 1, c.frameCount), 0.001) << "cut at pair " << pair;
    cuts.insert(pair);
  }
  std::set<int> expectedCuts;
  // The last end is the end of the video and no cut, so it is left out. Writing k + 1 < size
  // rather than subtracting 1 from the size keeps an empty list from wrapping around.
  for (std::size_t k = 0; k + 1 < c.cutEnds.size(); ++k) expectedCuts.insert(c.cutEnds[k] - 1);
  EXPECT_EQ(cuts, expectedCuts) << "a cut after frame L is the pair L - 1";

  // The verdict names as the page writes them. kNoCandidate is missing on purpose of the check: an
  // entry nobody looked at must have no mark, and looking its name up with at() would throw.
  static const std::map<TransitionVerdict, std::string> kNames = {
      {TransitionVerdict::kGradualChange, "gradual-change"},   {TransitionVerdict::kWipe, "wipe"},
      {TransitionVerdict::kEndsUnreadable, "ends-unreadable"}, {TransitionVerdict::kNoSteadyChange, "no-steady-change"},
      {TransitionVerdict::kNoSweepingLine, "no-sweeping-line"}, {TransitionVerdict::kAlikeEnds, "alike-ends"},
      {TransitionVerdict::kBesideAbruptCut, "beside-abrupt-cut"}};
  std::size_t marked = 0;
  // Matches gradual and rejected marks alike, because both are rectangles. Cuts are lines and
  // flashes are circles, so they are counted separately.
  for (const std::string& tag : tagsStartingWith(page, "<rect class=\"mark ")) {
    const int pair = std::stoi(attributeOf(tag, "data-pair"));
    const auto row = std::find_if(c.candidates.begin(), c.candidates.end(),
                                  [pair](const CandidateRow& r) { return r.pair == pair; });
    // Ends the test before row is read: with no matching candidate it is the end iterator and must
    // not be dereferenced.
    ASSERT_NE(row, c.candidates.end()) << "a mark at pair " << pair << " where no candidate is";
    ++marked;
    EXPECT_EQ(attributeOf(tag, "class"), confirmedVerdict(row->verdict) ? "mark gradual" : "mark rejected")
        << "pair " << pair;
    // A confirmed candidate is drawn over the window the check left, a rejected one over the
    // window it was found in. The wipe moved to entry 185 must therefore start at 186 / 300 = 62
    // %, while the fade that stayed at entry 110 starts at 111 / 300 = 37 %.
    const float start = confirmedVerdict(row->verdict) && row->checkedStart >= 0 ? row->checkedStart : row->start;
    EXPECT_NEAR(percent(attributeOf(tag, "x")), stripPercent(start + 1, c.frameCount), 0.001) << "pair " << pair;
    EXPECT_EQ(attributeOf(tag, "data-verdict"), kNames.at(row->verdict)) << "pair " << pair;
  }
  // Together with the lookup in the loop this gives both directions: no mark without a candidate,
  // and no looked-at candidate without a mark.
  const std::size_t lookedAt =
      std::count_if(c.candidates.begin(), c.candidates.end(),
                    [](const CandidateRow& r) { return r.verdict != TransitionVerdict::kNoCandidate; });
  EXPECT_EQ(marked, lookedAt) << "every candidate the check looked at, and only those, is marked";

  std::vector<int> flashes;
  for (const std::string& tag : tagsStartingWith(page, "<circle class=\"mark flash\"")) {
    flashes.push_back(std::stoi(attributeOf(tag, "data-frame")));
    // A flash is a frame rather than a boundary, so its mark sits in the middle of that frame:
    // position 40 of 200 frames lies at 40.5 / 200 = 20.25 %.
    EXPECT_NEAR(percent(attributeOf(tag, "cx")), stripPercent(flashes.back() + 0.5, c.frameCount), 0.001);
  }
  // Compared as lists and not as sets, so the order of the marks and any duplicate count as well.
  EXPECT_EQ(flashes, c.flashes);
  // Counts every element whose class starts with mark, whatever its kind. A mark of a kind not
  // gathered above, such as a dropped cut, would make this total too large.
  EXPECT_EQ(occurrences(page, "class=\"mark "), cuts.size() + marked + flashes.size()) << "no other marks";
}

// Last frames of count shots of the same length.
std::vector<int> evenEnds(int count, int frames) {
  // evenEnds(3, 20) gives 20, 40, 60; the last value is the frame count that goes with the list.
  std::vector<int> ends;
  for (int s = 1; s <= count; ++s) ends.push_back(s * frames);
  return ends;
}

using V = TransitionVerdict;
// The candidate at pair 330 has a score and a window like its neighbours, and its verdict alone
// says that it was not looked at, so it must stay unmarked. The last case has 300 shots, which
// makes the strip wider than the page; positions are percentages of the frame count and must not
// move with the width.
INSTANTIATE_TEST_SUITE_P(
    Records, ReportPageStructure,
    ::testing::Values(
        PageCase{"one shot and no boundary", 50, {50}, {50}, {50}, {}, {}},
        PageCase{"cuts split the shots and scenes group them", 300, {90, 160, 300}, {160, 300}, {90, 160, 300}, {}, {}},
        PageCase{"confirmed fade and wipe marked over their windows, the wipe over the window it moved to",
                 300, {120, 200, 300}, {300}, {300},
                 {{118, 110, 126, V::kGradualChange}, {198, 190, 206, V::kWipe, 185, 200}}, {}},
        PageCase{"each rejecting test named on its candidate, entries not looked at unmarked", 400,
                 {90, 400}, {90, 400}, {90, 400},
                 {{40, 30, 50, V::kNoSteadyChange}, {150, 140, 160, V::kNoSweepingLine},
                  {250, 240, 262, V::kAlikeEnds}, {92, 84, 100, V::kBesideAbruptCut},
                  {330, 320, 340, V::kNoCandidate}, {370, 360, 380, V::kEndsUnreadable}},
                 {}},
        PageCase{"flashes marked at their frames", 200, {100, 200}, {200}, {100, 200}, {}, {40, 41, 150}},
        PageCase{"many short shots in one scene", 1000,
                 {25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 400, 500, 600, 700, 800, 900, 1000}, {1000},
                 {25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 400, 500, 600, 700, 800, 900, 1000}, {}, {}},
        PageCase{"more shots than the page is wide: every mark still at its pair", 6000, evenEnds(300, 20),
                 evenEnds(30, 200), evenEnds(300, 20), {{2390, 2382, 2398, V::kGradualChange}}, {1234, 4321}}),
    CaseName());

// A page worked out by hand: 2400 frames at 16 frames/s (150 s, every time
// exact in binary), shots ending at frames 502, 527 and 2400 in one scene,
// the curve at 0.9 but for one entry, a rejected candidate at pair 1500.
std::string handWorkedPage() {
  // The frame rate and the curve that contentOf fills in are both overwritten below. The flat 0.9
  // makes the single dip at entry 1000 easy to tell from every other point, and it is put into the
  // checked curve because that is the one the strip draws.
  PageCase c{"", 2400, {502, 527, 2400}, {2400}, {502, 527, 2400}, {{1500, 1490, 1510, V::kNoSteadyChange}}, {}};
  ReportContent content = contentOf(c);
  content.analysis.frameRate = 16;
  for (CurvePoint& point : content.analysis.checkedCurve) point.smoothedSimilarity = 0.9f;
  content.analysis.checkedCurve[1000].smoothedSimilarity = 0.1f;
  return reportPage(content);
}

// Reads the curve back as its "x,y" words. It checks with EXPECT because an ASSERT can't leave a
// function that returns a value; the test for an empty list below is then what keeps lines[0] from
// being read when there is no curve.
std::vector<std::string> curvePoints(const std::string& page) {
  const std::vector<std::string> lines = tagsStartingWith(page, "<polyline class=\"curve\"");
  EXPECT_EQ(lines.size(), 1u);
  std::vector<std::string> points;
  std::istringstream words(lines.empty() ? "" : attributeOf(lines[0], "points"));
  for (std::string point; words >> point;) points.push_back(point);
  return points;
}

// 2399 curve entries over 1200 pixels: a point per pixel, each the lowest of
// its entries (pixel 500 holds entries 999 and 1000), at the boundary after
// its frame, 1 - similarity high.
TEST(ReportStrip, KeepsEveryDipOfTheCurveWithOnePointAPixel) {
  const std::vector<std::string> points = curvePoints(handWorkedPage());
  EXPECT_EQ(points.size(), 1200u);
  // Entry 1000 is the boundary after frame 1001, and its similarity of 0.1 is drawn as 1 - 0.1 =
  // 0.900. Entry 999 shares the pixel with 0.9, so taking the average or the first entry instead
  // of the lowest would lose this point.
  EXPECT_EQ(std::count(points.begin(), points.end(), "1001,0.900"), 1) << "the dip at entry 1000";
  // Counts the points that do not end in ",0.100"; the dip must be the one exception. The size is
  // tested first because size() - 6 would wrap around on a shorter word and make substr throw.
  EXPECT_EQ(std::count_if(points.begin(), points.end(),
                          [](const std::string& p) { return p.size() < 6 || p.substr(p.size() - 6) != ",0.100"; }),
            1)
      << "every other point at 0.9";
}

TEST(ReportStrip, PlacesEachShotAndCardAtItsFrames) {
  const std::string page = handWorkedPage();
  // Shot 2: frames 503 to 527, from 31.375 s, 25 frames (12.5 pixels: too narrow for its label).
  const std::vector<std::string> blocks = tagsStartingWith(page, "<rect class=\"block ");
  ASSERT_EQ(blocks.size(), 3u);
  // 502 frames lie before shot 2, so it starts at 502 / 2400 = 20.917 % and its 25 frames are 25 /
  // 2400 = 1.042 % wide. Its start time is 502 / 16 = 31.375 s.
  EXPECT_EQ(attributeOf(blocks[1], "x"), "20.917%");
  EXPECT_EQ(attributeOf(blocks[1], "width"), "1.042%");
  EXPECT_EQ(attributeOf(blocks[1], "data-start"), "31.375");
  // 527 / 2400 = 21.958 %, with the remaining 1873 frames making up 78.042 %.
  EXPECT_EQ(attributeOf(blocks[2], "x"), "21.958%");
  EXPECT_EQ(attributeOf(blocks[2], "width"), "78.042%");
  EXPECT_NE(page.find("<text class=\"block-label\" dx=\"3\" x=\"0.000%\" y=\"41\">1</text>"), std::string::npos);
  EXPECT_EQ(page.find("y=\"41\">2</text>"), std::string::npos) << "12.5 pixels hold no label";
  EXPECT_NE(page.find("<text class=\"block-label\" dx=\"3\" x=\"21.958%\" y=\"41\">3</text>"), std::string::npos);

  // A card shows its start to the hundredth, cut, and its length to the tenth.
  const std::vector<std::string> cards = tagsStartingWith(page, "<a class=\"card\"");
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(attributeOf(cards[1], "data-start"), "31.375");
  // The start and the length are shortened differently. Shot 2 starts at 31.375 s, cut to 31.37,
  // while its length of 25 / 16 = 1.5625 s is rounded to 1.6. Shot 3 starts at 527 / 16 = 32.9375
  // s, cut to 32.93, and lasts 1873 / 16 = 117.0625 s.
  EXPECT_NE(page.find("<span>frames 1\u2013502</span><span>00:00:00.00 \u00b7 31.4 s</span>"), std::string::npos);
  EXPECT_NE(page.find("<span>frames 503\u2013527</span><span>00:00:31.37 \u00b7 1.6 s</span>"), std::string::npos);
  EXPECT_NE(page.find("<span>frames 528\u20132400</span><span>00:00:32.93 \u00b7 117.1 s</span>"), std::string::npos);
  EXPECT_NE(page.find("frames 1\u20132400 \u00b7 00:00:00\u201300:02:30 \u00b7 3 shots"), std::string::npos);
  EXPECT_NE(page.find("2400 frames at 16 frames/s (00:02:30)"), std::string::npos);

  // A rejected candidate is a thin bar along the top of the curve's zone.
  const std::vector<std::string> rejected = tagsStartingWith(page, "<rect class=\"mark rejected\"");
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(attributeOf(rejected[0], "y"), "58");
  EXPECT_EQ(attributeOf(rejected[0], "height"), "9");
  // 150 s over 1200 pixels, a label per 120 pixels at most: ten steps of 15 s.
  EXPECT_EQ(occurrences(page, "<text class=\"tick-label\""), 11u);
  // Labels stand at both ends of the scale, so ten steps need eleven of them, the last at 150 s,
  // the very end of the video.
  EXPECT_NE(page.find(">00:02:30</text>"), std::string::npos);
}

// The hand-worked page with shot 2's 25 frames shown a second each: every
// time after them is 23.4375 s later, the frames keep their places.
TEST(ReportStrip, TimesEachShotAndCardAtItsFramesOwnTimes) {
  PageCase c{"", 2400, {502, 527, 2400}, {2400}, {502, 527, 2400}, {}, {}};
  ReportContent content = contentOf(c);
  content.analysis.frameRate = 16;
  // Fills one time for each frame edge, 2401 for 2400 frames. The clamp counts how many slow
  // frames lie before an edge, from 0 to 25; those last a second each and the others 1/16 s. Edge
  // 502 is at 31.375 s, edge 527 at 31.375 + 25 = 56.375 s, and the last edge at 2375 / 16 + 25 =
  // 173.4375 s.
  for (int edge = 0; edge <= 2400; ++edge) {
    const double slow = std::clamp(edge, 502, 527) - 502;
    content.frameEdgeSeconds.push_back((edge - slow) / 16.0 + slow);
  }
  const std::string page = reportPage(content);
  const std::vector<std::string> cards = tagsStartingWith(page, "<a class=\"card\"");
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(attributeOf(cards[1], "data-start"), "31.375");
  EXPECT_EQ(attributeOf(cards[2], "data-start"), "56.375");
  EXPECT_EQ(attributeOf(tagsStartingWith(page, "<rect class=\"block ")[2], "data-start"), "56.375");
  EXPECT_NE(page.find("<span>frames 503\u2013527</span><span>00:00:31.37 \u00b7 25.0 s</span>"), std::string::npos);
  EXPECT_NE(page.find("<span>frames 528\u20132400</span><span>00:00:56.37 \u00b7 117.1 s</span>"), std::string::npos);
  // The end is read from the edge times, 173.4375 s or 2:53, and not from the 2400 / 16 = 150 s
  // that the frame rate would give. The line below shows that the stated rate itself stays 16.
  EXPECT_NE(page.find("frames 1\u20132400 \u00b7 00:00:00\u201300:02:53 \u00b7 3 shots"), std::string::npos);
  EXPECT_NE(page.find("2400 frames at 16 frames/s (00:02:53)"), std::string::npos);
  // Steps of 30 s: 1:30 lies at edge 1065, 0:30 at edge 480; 1:00 at edge 585
  // would crowd 0:30's label and goes without.
  EXPECT_EQ(occurrences(page, "<text class=\"tick-label\""), 5u);
  // Ticks are placed by frame and labelled by time. 30 s is edge 480, or 20 %; 90 s is edge (90 -
  // 25) * 16 + 25 = 1065, or 44.375 %. The skipped minute at edge 585 would be 105 frames after
  // the first, just 52.5 of the 1200 pixels. That leaves labels at 0:00, 0:30, 1:30, 2:00 and
  // 2:30.
  EXPECT_NE(page.find("x=\"20.000%\" y=\"228\" text-anchor=\"middle\">00:00:30</text>"), std::string::npos);
  EXPECT_EQ(page.find(">00:01:00</text>"), std::string::npos);
  EXPECT_NE(page.find("x=\"44.375%\" y=\"228\" text-anchor=\"middle\">00:01:30</text>"), std::string::npos);
}

// A strip gives each shot 8 pixels at least: past 150 shots it grows wider
// than the page's 1200 pixels and scrolls.
TEST(ReportStrip, GrowsPastThePageWidthOnlyForMoreThan150Shots) {
  // The values lie on both sides of the limit: 150 shots need 150 * 8 = 1200 pixels, which is the
  // page's own width and needs no style, while 151 need 1208 and 300 need 2400.
  for (int shots : {150, 151, 300}) {
    SCOPED_TRACE(std::to_string(shots) + " shots");
    const std::vector<int> ends = evenEnds(shots, 20);
    const std::string page = reportPage(contentOf(PageCase{"", shots * 20, ends, {shots * 20}, ends, {}, {}}));
    const std::vector<std::string> strips = tagsStartingWith(page, "<svg class=\"strip\"");
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(attributeOf(strips[0], "style"), shots > 150 ? "width:" + std::to_string(8 * shots) + "px" : "");
  }
}

// The thresholds the shot side holds, as a run records them.
DecisionThresholds runThresholds() { return {0.03, 0.3, 0.5, 0.15, 0.05, 0.05, 4}; }

// A verdict with the measured figures behind it, and the sentence the page must make of them. A
// likeness of -1 stands in the rows whose sentence tells no likeness because the ends were not
// compared.
struct DecisionCase {
  const char* what;
  TransitionVerdict verdict;
  float score;
  TransitionFigures figures;
  float checkedStart;  // the window the check left (a wipe's line window); -1: as found
  std::string expected;
};

class ReportDecisions : public ::testing::TestWithParam<DecisionCase> {};

// One candidate at pair 100, found over curve entries 90 to 110, in a video
// of 300 frames with an abrupt cut after frame 95.
TEST_P(ReportDecisions, TellTheFiguresAndTheThresholdsThatDecided) {
  // The record is built by hand rather than with contentOf, since the sentence needs the figures
  // and thresholds that contentOf leaves out.
  const DecisionCase& c = GetParam();
  AnalysisRecord a;
  a.frameRate = kRate;
  a.frameCount = 300;
  a.candidateCurve.assign(299, CurvePoint{});
  a.candidateCurve[100].transitionScore = c.score;
  a.candidateCurve[100].transitionStart = 90;
  a.candidateCurve[100].transitionEnd = 110;
  a.checkedCurve = a.candidateCurve;
  // The moved window keeps the length of 20 entries. A start of 95 gives entries 95 to 115, told
  // as frames 96-117: the first frame of the first pair is 95 + 1 and the second frame of the last
  // pair is 115 + 2.
  if (c.checkedStart >= 0) {
    a.checkedCurve[100].transitionStart = c.checkedStart;
    a.checkedCurve[100].transitionEnd = c.checkedStart + 20;
  }
  a.verdicts.assign(299, TransitionVerdict::kNoCandidate);
  a.verdicts[100] = c.verdict;
  a.figures.assign(299, TransitionFigures{});
  a.figures[100] = c.figures;
  a.thresholds = runThresholds();
  // The cut after frame 95 is the one that the beside-abrupt-cut sentence must name; the other
  // end, 300, is the end of the video.
  a.abruptShots = shotsEndingAt({95, 300});
  const std::vector<Candidate> candidates = candidatesOf(a);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].decision, c.expected);
  // The sentences hold < and >, so in the table they appear escaped. The search takes in the whole
  // cell, so that text added before or after the sentence fails too.
  EXPECT_NE(boundaryTable(a, candidates).find("<td>" + escapeHtml(c.expected) + "</td>"), std::string::npos);
}

using V = TransitionVerdict;
INSTANTIATE_TEST_SUITE_P(
    Verdicts, ReportDecisions,
    ::testing::Values(
        DecisionCase{"a steady change between unlike ends", V::kGradualChange, 0.83f, {0.412f, 0.012f}, -1,
                     "confirmed: steady brightness change in 41.2% of sampled pixels > 15%; the ends unlike, "
                     "likeness 0.012 < 0.05; score 0.83 \u2265 0.3"},
        DecisionCase{"a wipe over the line window it moved to", V::kWipe, 0.62f, {0.091f, 0.004f}, 95,
                     "confirmed: a line sweeps across frames 96\u2013117; no steady change: at most 9.1% of "
                     "sampled pixels \u2264 15%, but score 0.62 > 0.5; the ends unlike, likeness 0.004 < 0.05"},
        DecisionCase{"kept with an unreadable end after a steady change", V::kEndsUnreadable, 0.4f, {0.3f, -1}, -1,
                     "kept: an end frame cannot be read, after steady brightness change in 30.0% of sampled "
                     "pixels > 15%; score 0.40 \u2265 0.3"},
        DecisionCase{"too weak for a wipe", V::kNoSteadyChange, 0.41f, {0.05f, -1}, -1,
                     "rejected: no steady change: at most 5.0% of sampled pixels \u2264 15%, and score 0.41 "
                     "\u2264 0.5 is too weak for a wipe"},
        DecisionCase{"strong enough for a wipe, but no line", V::kNoSweepingLine, 0.7f, {0.02f, -1}, -1,
                     "rejected: no steady change: at most 2.0% of sampled pixels \u2264 15%; score 0.70 > 0.5, "
                     "but no line sweeps across"},
        DecisionCase{"alike ends", V::kAlikeEnds, 0.49f, {0.8f, 0.707f}, -1,
                     "rejected: the two ends are alike, likeness 0.707 \u2265 0.05; score 0.49 \u2265 0.3"},
        DecisionCase{"left to the nearest abrupt cut", V::kBesideAbruptCut, 0.55f, {}, -1,
                     "rejected: left to the abrupt cut after frame 95; score 0.55 \u2265 0.3"},
        DecisionCase{"a share on the threshold's float shows enough decimals to tell them apart", V::kGradualChange,
                     0.5f, {0.15f, 0.049999997f}, -1,
                     "confirmed: steady brightness change in 15.000001% of sampled pixels > 15%; the ends "
                     "unlike, likeness 0.049999997 < 0.05; score 0.50 \u2265 0.3"},
        DecisionCase{"nothing measured: the verdict's words alone", V::kGradualChange, 0.5f, {}, -1,
                     "confirmed: steady brightness change"}),
    CaseName());

// The last value of pair is the similarity the sentence tells. With withPairs false the record
// holds no pair scores at all, and pair is not used.
struct CutDecisionCase {
  const char* what;
  PairScores pair;  // the scores of the pair across the cut
  bool withPairs;
  std::string expected;
};

class ReportCutDecisions : public ::testing::TestWithParam<CutDecisionCase> {};

// A cut after frame 40: the pair of frames 40 and 41, pair 39.
TEST_P(ReportCutDecisions, TellTheSimilarityAgainstTheDropThreshold) {
  const CutDecisionCase& c = GetParam();
  AnalysisRecord a;
  a.frameCount = 100;
  a.thresholds = runThresholds();
  if (c.withPairs) {
    // Every other pair gets a similarity of 0.6, so the pair after the cut matches well. The case
    // without any matched corner depends on that for its words about the next pair.
    a.pairs.assign(99, PairScores{0.9f, 0.9f, 0.5f, 0.5f, 0.6f});
    a.pairs[39] = c.pair;
  }
  // Takes the last frame before the cut, counted from 1, and so has to look at pair 40 - 1 = 39.
  EXPECT_EQ(cutDecision(a, 40), c.expected);
}

// Three decimals are enough for 0.012, but 0.0299 would be written 0.030 and seem not to be below
// 0.03, so a fourth is shown.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ReportCutDecisions,
    ::testing::Values(
        CutDecisionCase{"a similarity below the threshold", {0.1f, 0.1f, 0.2f, 0.1f, 0.012f}, true,
                        "similarity 0.012 < 0.03"},
        CutDecisionCase{"just below it: decimals enough to tell", {0.1f, 0.1f, 0.2f, 0.1f, 0.0299f}, true,
                        "similarity 0.0299 < 0.03"},
        CutDecisionCase{"no corner matched and the next pair matches again", {0.1f, 0.1f, 0, 0, 0}, true,
                        "no corner matched (similarity 0.000), the next pair matches again"},
        CutDecisionCase{"a record without pair scores", {}, false, "similarity dropped"}),
    CaseName());

// One file name in the two forms the page needs: escaped for text and attributes, percent-encoded
// for the address of the video.
struct EscapeCase {
  const char* what;
  std::string text;
  std::string escaped;
  std::string url;
};

class ReportEscaping : public ::testing::TestWithParam<EscapeCase> {};

// Checks the two conversions by themselves and then the page that uses them in the heading, the
// title and the player's source, because a correct conversion does not help where the page forgets
// to call it.
TEST_P(ReportEscaping, OutsideTextShowsAsTextAndInjectsNothing) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(escapeHtml(c.text), c.escaped);
  EXPECT_EQ(relativeFileUrl(c.text), c.url);

  ReportContent content = contentOf(PageCase{"", 100, {100}, {100}, {100}, {}, {}});
  content.videoFileName = c.text;
  const std::string page = reportPage(content);
  EXPECT_NE(page.find("<h1>" + c.escaped + "</h1>"), std::string::npos);
  EXPECT_NE(page.find("<title>" + c.escaped + " "), std::string::npos);
  EXPECT_NE(page.find("<video id=\"player\" src=\"" + c.url + "\""), std::string::npos);
  // A script tag from the name would raise this count above the page's own two.
  EXPECT_EQ(occurrences(page, "<script"), 2u) << "only the page's own scripts";
  EXPECT_EQ(occurrences(page, "<b>"), 0u);
  // The escaped name may still contain the word onerror followed by an equals sign. With a real
  // quotation mark after it, it would be an attribute; as &quot; it is text, so the search
  // includes the quote.
  EXPECT_EQ(occurrences(page, "onerror=\""), 0u) << "no handler attribute";
}

// The two forms differ in what they must change. A blank, # and ? are plain text in HTML, but in
// an address # starts a fragment and ? a query, so they are encoded there. A slash becomes %2F and
// cannot split the name into folders. Letters outside ASCII stay as they are in the text and are
// encoded byte by byte in the address.
INSTANTIATE_TEST_SUITE_P(
    Names, ReportEscaping,
    ::testing::Values(
        EscapeCase{"plain name unchanged", "clip-1_a.mp4", "clip-1_a.mp4", "clip-1_a.mp4"},
        EscapeCase{"markup quotes and ampersand", "<b>&\"'.mp4", "&lt;b&gt;&amp;&quot;&#39;.mp4",
                   "%3Cb%3E%26%22%27.mp4"},
        EscapeCase{"a script that closes the title", "</title><script>alert(1)</script>.mp4",
                   "&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;.mp4",
                   "%3C%2Ftitle%3E%3Cscript%3Ealert%281%29%3C%2Fscript%3E.mp4"},
        EscapeCase{"an attribute breakout", "x\" onerror=\"alert(1).mp4", "x&quot; onerror=&quot;alert(1).mp4",
                   "x%22%20onerror%3D%22alert%281%29.mp4"},
        EscapeCase{"spaces, a fragment and a query in the name", "my clip #1?.mp4", "my clip #1?.mp4",
                   "my%20clip%20%231%3F.mp4"},
        EscapeCase{"letters outside ASCII", "\xc3\xa9t\xc3\xa9.mp4", "\xc3\xa9t\xc3\xa9.mp4",
                   "%C3%A9t%C3%A9.mp4"}),
    CaseName());

// Fractions of a second are dropped and not rounded: 59.99 stays at 59 rather than turning into a
// full minute. 7322.5 is 2 * 3600 + 2 * 60 + 2.5.
TEST(ReportText, ClockTimeInHoursMinutesSeconds) {
  EXPECT_EQ(wholeClockText(0), "00:00:00");
  EXPECT_EQ(wholeClockText(59.99), "00:00:59");
  EXPECT_EQ(wholeClockText(3600), "01:00:00");
  EXPECT_EQ(wholeClockText(7322.5), "02:02:02");
}

// Covers the three possible remainders of the length: one byte left over takes two = signs, two
// bytes take one, and three take none. The last line encodes the three bytes a JPEG starts with,
// which gives the "/9j/" that other tests look for in the page's pictures; bytes above 127 must be
// handled as unsigned for it to hold.
TEST(ReportText, Base64AsDataUrlsCarryIt) {
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foo"), "Zm9v");
  EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64(std::string("\xff\xd8\xff", 3)), "/9j/");
}

// Directory iteration has no fixed order, so the names are sorted before they can be compared with
// an expected list. Hidden files are included, which lets a forgotten temporary file show up.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Four shots, the first picture seen again in the third: made once, copied to the path.
void writeFourShots(const std::string& path) {
  // The making is left to madeOnce and each test works on its own copy, so no test can alter the
  // shared video. The target must not exist yet: copy_file throws rather than overwrite.
  const std::string made = madeOnce("four shots of seeds 1, 2, 1 and 3", [](const std::string& folder) {
    writeLosslessVideo(folder + "/shots.avi", shotFrames(320, 240, {30, 40, 35, 30}, {1, 2, 1, 3}), kRate);
  });
  std::filesystem::copy_file(made + "/shots.avi", path);
}

// Runs both programs on the same video in separate folders, so that their outputs can be compared
// file by file: the report program must print the same lines and write the same four results, plus
// its own files.
TEST(ReportProgram, WritesShotscenesResultsAndOnePage) {
  TempDir reportDir;
  TempDir plainDir;
  const std::string name = "<b>&\"'.avi";
  writeFourShots(reportDir.file(name));
  std::filesystem::copy_file(reportDir.file(name), plainDir.file(name));

  // The video is given by its bare name with the folder as working directory, so no folder path
  // can get into the console lines and make the two outputs differ.
  const RunResult report = runShotsceneReport({name}, reportDir.path());
  const RunResult plain = runShotscene({name}, plainDir.path());
  ASSERT_EQ(report.exitCode, 0) << report.output;
  ASSERT_EQ(plain.exitCode, 0);
  EXPECT_EQ(report.output, plain.output) << "the same console lines";
  const std::string base = "<b>&\"'";
  for (const char* suffix : {"_shots.txt", "_shots.srt", "_scenes.txt", "_scenes.srt"}) {
    EXPECT_EQ(readFile(reportDir.file(base + suffix)), readFile(plainDir.file(base + suffix))) << suffix;
  }
  // Starts from what the plain program left and adds the two files that belong to the report.
  // Sorting again is needed because the added names go in at the end.
  std::vector<std::string> expected = folderEntries(plainDir.path());
  expected.push_back(base + "_report.html");
  expected.push_back(base + "_transitions.csv");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folderEntries(reportDir.path()), expected) << "no other file, no temporary left";

  const std::string page = readFile(reportDir.file(base + "_report.html"));
  const std::size_t shotRows = readIntRows(reportDir.file(base + "_shots.txt"), 5).size();
  const std::size_t sceneRows = readIntRows(reportDir.file(base + "_scenes.txt"), 7).size();
  EXPECT_EQ(shotRows, 4u);
  EXPECT_EQ(occurrences(page, "<a class=\"card\""), shotRows);
  EXPECT_EQ(occurrences(page, "<section class=\"scene\""), sceneRows);
  // Every card and every scene keyframe shows a JPEG made from the video.
  EXPECT_GE(occurrences(page, "data:image/jpeg;base64,/9j/"), shotRows + sceneRows);
  EXPECT_EQ(occurrences(page, "class=\"nothumb\""), 0u);
  EXPECT_EQ(occurrences(page, "<b>"), 0u);
  // In the written file the quotes are escaped too. A browser that writes its page back out gives
  // them as plain characters, since text does not need the escapes.
  EXPECT_NE(page.find("<h1>&lt;b&gt;&amp;&quot;&#39;.avi</h1>"), std::string::npos);
  EXPECT_NE(page.find("src=\"%3Cb%3E%26%22%27.avi\""), std::string::npos) << "the video beside the page";
}

// 130 frames at 320x180, losslessly: a cut after frame 40 to a picture that
// darkens steadily to 40 % of its brightness over frames 71 to 95 and stays so.
void writeCutAndFade(const std::string& path) {
  // In the second picture N counts from 0. The brightness factor is 1 up to N = 30, falls to 1 -
  // 0.6 * 0.4 = 0.76 at N = 40 and stays at 0.4 from N = 55 on. The colour planes are copied
  // unchanged, so the brightness is all that fades, and the lossless ffv1 adds no coding noise to
  // the measured figures.
  const ProgramResult made = runProgram(
      {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25", "-f", "lavfi", "-i",
       "mandelbrot=s=320x180:r=25", "-filter_complex",
       "[0]trim=end_frame=40,setpts=PTS-STARTPTS,format=yuv420p[a];"
       "[1]trim=end_frame=90,setpts=PTS-STARTPTS,format=yuv420p,"
       "geq=lum='lum(X\\,Y)*(1-0.6*clip((N-30)/25\\,0\\,1))':cb='cb(X\\,Y)':cr='cr(X\\,Y)'[b];"
       "[a][b]concat=n=2:v=1[v]",
       "-map", "[v]", "-c:v", "ffv1", path});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
}

// Text as it reads once the page's escapes are undone.
std::string unescaped(std::string text) {
  // Undoes the two escapes that the decision sentences need, those of < and >; other escapes stay
  // as they are. Searching on from at + 1 is enough, because each replacement is a single
  // character.
  for (const auto& [escape, character] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}}) {
    for (std::size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at + 1)) {
      text.replace(at, escape.size(), character);
    }
  }
  return text;
}

// The rows of the page's boundary table: kind, frames, decision.
std::vector<std::vector<std::string>> boundaryRows(const std::string& page) {
  // Splits the table by its exact tag text, so it relies on rows and cells written without
  // attributes or blanks between the tags. Rows keep their order on the page, and a page without
  // such rows gives an empty list.
  std::vector<std::vector<std::string>> rows;
  for (std::size_t at = page.find("<tr><td>"); at != std::string::npos; at = page.find("<tr><td>", at + 1)) {
    const std::size_t end = page.find("</td></tr>", at);
    std::vector<std::string> cells;
    std::size_t from = at + std::string("<tr><td>").size();
    // Runs over the cells that have another one after them. A search that finds nothing gives
    // npos, which is not below end, so the loop stops there as well as at the first separator of
    // the next row. The last cell has no separator and is added after the loop.
    for (std::size_t cell = page.find("</td><td>", from); cell < end; cell = page.find("</td><td>", from)) {
      cells.push_back(unescaped(page.substr(from, cell - from)));
      from = cell + std::string("</td><td>").size();
    }
    cells.push_back(unescaped(page.substr(from, end - from)));
    rows.push_back(cells);
  }
  return rows;
}

// The numbers of a text made of these pieces with a number between each two;
// nothing when the text is made otherwise.
std::vector<double> figuresBetween(const std::string& text, const std::vector<std::string>& pieces) {
  // Walks through the text piece by piece and reads a number after each piece but the last.
  // "similarity 0.012 < 0.03" with the pieces "similarity " and " < 0.03" gives one figure, 0.012.
  // This lets a test fix the wording exactly while the measured value may vary.
  std::vector<double> figures;
  std::size_t at = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Comparing at this place, rather than searching for the piece, is what refuses extra words
    // between the parts. The position can't go past the end of the text, as it moves on over
    // matched characters alone.
    if (text.compare(at, pieces[i].size(), pieces[i]) != 0) return {};
    at += pieces[i].size();
    if (i + 1 == pieces.size()) break;
    // Finds where the digits and points stop. No digit at all gives nothing, and neither does a
    // number that reaches the end of the text, because another piece still has to follow it.
    const std::size_t end = text.find_first_not_of("0123456789.", at);
    if (end == at || end == std::string::npos) return {};
    figures.push_back(std::stod(text.substr(at, end - at)));
    at = end;
  }
  // Refuses text left over after the last piece.
  if (at != text.size()) return {};
  return figures;
}

// Follows measured figures from a real video to the page. The values depend on the pictures, so
// the test fixes the wording and checks that each number lies on the side of its threshold that
// the sentence claims.
TEST(ReportProgram, TellsTheFiguresThatDecidedACutAndAFade) {
  TempDir dir;
  writeCutAndFade(dir.file("edit.mkv"));
  const RunResult run = runShotsceneReport({dir.file("edit.mkv")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string page = readFile(dir.file("edit_report.html"));

  std::vector<std::string> cut;
  std::vector<std::string> fade;
  for (const std::vector<std::string>& row : boundaryRows(page)) {
    // A second match is reported and then replaces the first, so the test goes on and the checks
    // below run on the last row found.
    if (row[0] == "abrupt cut") {
      EXPECT_TRUE(cut.empty()) << "a second cut at " << row[1];
      cut = row;
    }
    if (row[0] == "gradual candidate" && row[2].rfind("confirmed", 0) == 0) {
      EXPECT_TRUE(fade.empty()) << "a second transition at " << row[1];
      fade = row;
    }
  }
  // Also guards the indexing below: when no cut was found the list is empty and cut[1] must not be
  // read.
  ASSERT_EQ(cut.size(), 3u) << "the cut is in the table";
  EXPECT_EQ(cut[1], "40 | 41");
  const std::vector<double> similarity = figuresBetween(cut[2], {"similarity ", " < 0.03"});
  ASSERT_EQ(similarity.size(), 1u) << cut[2];
  EXPECT_LT(similarity[0], 0.03);
  EXPECT_NE(page.find("<title>Abrupt cut after frame 40: " + escapeHtml(cut[2]) + "</title>"), std::string::npos)
      << "the strip's mark tells the same";

  ASSERT_EQ(fade.size(), 3u) << "the fade is in the table";
  // The cell reads like "first–last". std::stoi stops at the dash by itself; for the second number
  // the dash is skipped by its length in bytes, which is three in UTF-8.
  const int first = std::stoi(fade[1]);
  const int last = std::stoi(fade[1].substr(fade[1].find("\u2013") + std::string("\u2013").size()));
  // The exact window is left open, as it depends on the measured curve. It must cover at least
  // frames 80 to 85, which lie in the middle of the darkening.
  EXPECT_LE(first, 80) << fade[1];
  EXPECT_GE(last, 85) << fade[1];
  const std::vector<double> figures =
      figuresBetween(fade[2], {"confirmed: steady brightness change in ", "% of sampled pixels > 15%; the ends unlike, "
                                                                          "likeness ", " < 0.05; score ", " \u2265 0.3"});
  ASSERT_EQ(figures.size(), 3u) << fade[2];
  EXPECT_GT(figures[0], 15);
  EXPECT_LT(figures[1], 0.05);
  EXPECT_GE(figures[2], 0.3);
}

// A phone's clip: the cut after frame 40, frames 31 to 40 shown at 5 a second
// and the rest at 25. The page times each shot as the video shows it.
TEST(ReportProgram, TimesTheShotsOfAVariableRateVideoAsTheVideoShowsThem) {
  TempDir dir;
  const std::string video = dir.file("phone.mkv");
  // The time expression gives frame N, from 0, the time N / 25 up to N = 29, then 1.2 s plus a
  // fifth of a second per frame, and 3.2 s at N = 40 with 1/25 s per frame after it. The
  // passthrough mode keeps these times; a constant output rate would repeat or drop frames to even
  // them out.
  const ProgramResult made = runProgram(
      {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25", "-f", "lavfi", "-i",
       "mandelbrot=s=320x180:r=25", "-filter_complex",
       "[0]trim=end_frame=40,setpts=PTS-STARTPTS,format=yuv420p[a];"
       "[1]trim=end_frame=40,setpts=PTS-STARTPTS,format=yuv420p[b];"
       "[a][b]concat=n=2:v=1,setpts='if(lt(N,30),N/25,if(lt(N,40),1.2+(N-30)/5,3.2+(N-40)/25))/TB'[v]",
       "-map", "[v]", "-fps_mode", "passthrough", "-c:v", "ffv1", video});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  // Makes sure that the file really has the uneven times before the page is judged by them. The
  // count is checked first so that times[40], the first frame after the cut, exists.
  const std::vector<std::string> times = probedFrameValues(video, "best_effort_timestamp_time");
  ASSERT_EQ(times.size(), 80u);
  ASSERT_EQ(times[40], "3.200000");
  const RunResult run = runShotsceneReport({video});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::vector<int>> shots = readIntRows(dir.file("phone_shots.txt"), 5);
  ASSERT_EQ(shots.size(), 2u);
  ASSERT_EQ(shots[0][1], 40) << "the cut after frame 40";
  const std::string page = readFile(dir.file("phone_report.html"));
  const std::vector<std::string> cards = tagsStartingWith(page, "<a class=\"card\"");
  ASSERT_EQ(cards.size(), 2u);
  // At a steady 25 frames/s the second shot would start at 40 / 25 = 1.6 s. With the ten slow
  // frames it starts at 3.2 s, and its own 40 frames last 1.6 s.
  EXPECT_EQ(attributeOf(cards[1], "data-start"), "3.200");
  EXPECT_NE(page.find("<span>frames 1\u201340</span><span>00:00:00.00 \u00b7 3.2 s</span>"), std::string::npos);
  EXPECT_NE(page.find("<span>frames 41\u201380</span><span>00:00:03.20 \u00b7 1.6 s</span>"), std::string::npos);
}

// A drop in similarity that a rule kept from becoming a cut, with the scores of its pair and the
// sentence that must explain it. Which of the numbers in dropped are filled in depends on the
// rule, so each row gives those its sentence needs.
struct DroppedCutCase {
  const char* what;
  DroppedCut dropped;
  PairScores pair;  // the scores of the dropped pair
  std::string expected;
};

class ReportDroppedCuts : public ::testing::TestWithParam<DroppedCutCase> {};

// Each drop that is no cut is told with its figure and the rule that kept it out, in the table and on the strip.
TEST_P(ReportDroppedCuts, TellTheDropAndTheRuleThatKeptItOut) {
  const DroppedCutCase& c = GetParam();
  // The cut after frame 118 is pair 117, the one named by the case that drops a pair for standing
  // too close after a cut.
  ReportContent content = contentOf(PageCase{"", 200, {118, 200}, {200}, {118, 200}, {}, {}});
  AnalysisRecord& a = content.analysis;
  a.thresholds = runThresholds();
  a.pairs.assign(199, PairScores{0.9f, 0.9f, 0.5f, 0.5f, 0.6f});
  // Gives the dropped pair its own scores among well-matching neighbours. The sentence reads the
  // similarity from here and not from the dropped record, so both must name the same pair.
  a.pairs[static_cast<std::size_t>(c.dropped.pair)] = c.pair;
  a.droppedCuts = {c.dropped};
  EXPECT_EQ(droppedCutDecision(a, c.dropped), c.expected);
  const std::string page = reportPage(content);
  const std::vector<std::vector<std::string>> rows = boundaryRows(page);
  // Compares the whole row, so the kind, the two frames and the sentence must all be right in one
  // place, and the row must appear once. Pair 121 reads "122 | 123".
  EXPECT_EQ(std::count(rows.begin(), rows.end(), std::vector<std::string>{"no cut", pairFrames(c.dropped.pair),
                                                                           c.expected}),
            1);
  const std::vector<std::string> marks = tagsStartingWith(page, "<line class=\"mark dropped\"");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(attributeOf(marks[0], "data-pair"), std::to_string(c.dropped.pair));
  // The strip must give the same sentence as the table, escaped here because it contains <.
  EXPECT_NE(page.find("<title>No cut at frames " + pairFrames(c.dropped.pair) + ": " + escapeHtml(c.expected) +
                      "</title>"),
            std::string::npos);
}

// The numbers in a record count from 0 and the sentences from 1: the cut at pair 117 is told as
// 118 | 119 and the flash at position 42 as frame 43. Pair 121 comes 4 after that cut, inside the
// 12. The similarity 1.2e-9 can be told as 0.000, which is already plainly below 0.03, while
// 0.0499 needs its fourth decimal because three would read 0.050.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReportDroppedCuts,
    ::testing::Values(
        DroppedCutCase{"within the spacing after a cut", {121, CutVeto::closeAfterCut, 0, 117, 12},
                       {0.1f, 0.1f, 0.2f, 0.1f, 1.2e-9f},
                       "similarity 0.000 < 0.03, but within 12 frames of the cut at 118 | 119"},
        DroppedCutCase{"beside a flash", {40, CutVeto::flash, 42}, {0.1f, 0.1f, 0.2f, 0.1f, 0.012f},
                       "similarity 0.012 < 0.03, but beside the flash at frame 43"},
        DroppedCutCase{"inside an unlike stretch", {60, CutVeto::dissimilarStretch, 0, 0, 0, 0.0499f},
                       {0.1f, 0.1f, 0.2f, 0.1f, 0.02f},
                       "similarity 0.020 < 0.03, but inside an unlike stretch: the 4 pairs before it are all below "
                       "0.05 (at most 0.0499)"},
        DroppedCutCase{"no match, the next pair matching again, at the start", {0, CutVeto::nearStart},
                       {0.1f, 0.1f, 0, 0, 0},
                       "no corner matched (similarity 0.000), the next pair matches again, but too near the start: "
                       "the first pair is never looked at"},
        DroppedCutCase{"near the end", {197, CutVeto::nearEnd}, {0.1f, 0.1f, 0.2f, 0.1f, 0.01f},
                       "similarity 0.010 < 0.03, but too near the end: the last pairs are never looked at"}),
    CaseName());

// The votes at the borders of a few shots and the words for one of them. starts and decisions run
// side by side, one entry for each border, and -1 in starts means that no trial saw that border.
struct VoteCase {
  const char* what;
  std::vector<int> starts;  // trials that started a scene at each shot border, from the second shot on
  std::vector<BorderDecision> decisions;
  std::size_t border;  // the one told of
  std::string figure;
  std::string expected;
};

// Out of 10000 trials, more than 1900 must start a scene at a border to make it one, or more than
// 2900 where the stronger share is asked for. The page tells the opposite share, the trials that
// linked across: below 81 % and below 71 %.
SceneVotes votesOf(const VoteCase& c) {
  SceneVotes votes{10000, 1900, 2900, {}};
  for (std::size_t b = 0; b < c.starts.size(); ++b) {
    // The shots are taken as ten frames long, so the borders stand before frames 11, 21, 31 and so
    // on.
    votes.borders.push_back({static_cast<int>(10 * b + 11), c.starts[b], c.decisions[b]});
  }
  return votes;
}

class ReportVotes : public ::testing::TestWithParam<VoteCase> {};

// Every shot border tells the share of trials that linked across it against the share that makes a border.
TEST_P(ReportVotes, TellTheShareLinkingAcrossAgainstTheShareThatMakesABorder) {
  const VoteCase& c = GetParam();
  const SceneVotes votes = votesOf(c);
  EXPECT_EQ(borderVoteFigure(votes, c.border), c.figure);
  EXPECT_EQ(borderVoteDecision(votes, c.border), c.expected);
}

using B = BorderDecision;
// 8800 starts leave 12 % linking across. Exactly 1900 leave 81 % and make no border, while 1901
// leave 80.99 %, written with decimals because 81 % would hide the difference. In the cases with
// four borders the earlier votes matter: 1950 after 1950 is below 81 % but not below the 71 % then
// needed, 3000 after 1900 is, and after borders with 2000 and 3000 even another 3000 makes none.
INSTANTIATE_TEST_SUITE_P(
    Borders, ReportVotes,
    ::testing::Values(
        VoteCase{"a border", {0, 8800}, {B::nearStart, B::border}, 1, "12%",
                 "scene border: 12% of the trials linked across it, < 81%"},
        VoteCase{"a scene goes on where more link", {0, 400}, {B::nearStart, B::linkedTooOften}, 1, "96%",
                 "same scene: 96% of the trials linked across it, \u2265 81%"},
        VoteCase{"exactly the share that makes none", {0, 1900}, {B::nearStart, B::linkedTooOften}, 1, "81%",
                 "same scene: 81% of the trials linked across it, \u2265 81%"},
        VoteCase{"a hair below it shows the decimals", {0, 1901}, {B::nearStart, B::border}, 1, "80.99%",
                 "scene border: 80.99% of the trials linked across it, < 81%"},
        VoteCase{"after a border that drew nearly enough, the strong share", {0, 0, 1950, 1950},
                 {B::nearStart, B::linkedTooOften, B::border, B::besideDoubtful}, 3, "80%",
                 "same scene: 80% of the trials linked across it, < 81% but \u2265 71%, and after the border before "
                 "(80% < 81%) a border needs < 71%"},
        VoteCase{"and a border that had it, after one of exactly 81%", {0, 0, 1900, 3000},
                 {B::nearStart, B::linkedTooOften, B::linkedTooOften, B::border}, 3, "70%",
                 "scene border: 70% of the trials linked across it, < 71%, as a border after the border before "
                 "(81% \u2264 81%) needs"},
        VoteCase{"no third border in a row", {0, 2000, 3000, 3000},
                 {B::nearStart, B::border, B::border, B::afterStrongPair}, 3, "70%",
                 "same scene: 70% of the trials linked across it, < 81%, but the two borders before drew 70% < 71% "
                 "and 80% < 81%: no third border in a row"},
        VoteCase{"the first two shots", {5000}, {B::nearStart}, 0, "50%",
                 "same scene: 50% of the trials linked across it, but the first two shots always share a scene"},
        VoteCase{"the last shot, which no trial sees", {0, -1}, {B::nearStart, B::nearEnd}, 1, "\u2013",
                 "same scene: no trial sees the last shot; the last two shots always join the scene before them"}),
    CaseName());

// The strip shows a point for every border a trial sees, a figure where it fits, and the share that makes a border.
TEST(ReportStrip, ShowsTheVoteAtEveryShotBorderAndTheShareThatMakesOne) {
  // The votes are set by hand because contentOf leaves them empty. Their three borders are the
  // starts of shots 2, 3 and 4, and the last has -1 since no trial sees it: it gets a figure and a
  // table row, but no point.
  ReportContent content = contentOf(PageCase{"", 400, {100, 200, 300, 400}, {200, 400}, {100, 200, 300, 400}, {}, {}});
  content.sceneVotes = {10000, 1900, 2900,
                        {{101, 400, B::nearStart}, {201, 8800, B::border}, {301, -1, B::nearEnd}}};
  const std::string page = reportPage(content);
  const std::vector<std::string> points = tagsStartingWith(page, "<circle class=\"vote ");
  ASSERT_EQ(points.size(), 2u);
  for (std::size_t b = 0; b < points.size(); ++b) {
    const int first = content.sceneVotes.borders[b].firstFrame;
    EXPECT_EQ(attributeOf(points[b], "data-shot-border"), std::to_string(first));
    // A border stands before its first frame, so the place uses first - 1: frame 101 of 400 lies
    // at 100 / 400 = 25 %.
    EXPECT_NEAR(std::stod(attributeOf(points[b], "cx")), stripPercent(first - 1, 400), 0.001);
  }
  EXPECT_NE(points[1].find("vote-border"), std::string::npos) << "the border stands out";
  std::vector<std::string> figures;
  for (const std::string& tag : tagsStartingWith(page, "<text class=\"vote-figure")) {
    // The figure is the text between the end of its start tag and the next tag.
    const std::size_t start = page.find(tag) + tag.size();
    figures.push_back(page.substr(start, page.find('<', start) - start));
  }
  // 400 starts of 10000 leave 96 % and 8800 leave 12 %; the dash is for the border without a vote.
  // The order is that of the borders along the strip.
  EXPECT_EQ(figures, (std::vector<std::string>{"96%", "12%", "\u2013"}));
  EXPECT_EQ(tagsStartingWith(page, "<line class=\"vote-limit\"").size(), 1u);
  EXPECT_NE(page.find(">scene border below 81%</text>"), std::string::npos);
  const std::vector<std::vector<std::string>> rows = boundaryRows(page);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row[0] == "shot border"; }), 3);
}

// A cut a person sees four frames after another: the page tells why the
// second is no cut, and the vote at every border of the shot table.
TEST(ReportProgram, TellsWhyACutCloseAfterAnotherIsNoneAndTheVoteAtEveryBorder) {
  TempDir dir;
  // The second shot is just 4 frames long, so the change after frame 104 comes 4 pairs after the
  // cut at 100 | 101, inside the 12 frames in which no other cut may follow.
  writeLosslessVideo(dir.file("close.avi"), shotFrames(320, 240, {100, 4, 60}, {11, 12, 13}), 25);
  const RunResult run = runShotsceneReport({dir.file("close.avi")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::vector<int>> shots = readIntRows(dir.file("close_shots.txt"), 5);
  // The short shot is not kept as one of its own: its 4 frames belong to the second shot, which
  // starts at frame 101.
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0][1], 100);
  const std::string page = readFile(dir.file("close_report.html"));
  const std::vector<std::vector<std::string>> rows = boundaryRows(page);
  const auto noCut = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row[1] == "104 | 105"; });
  ASSERT_NE(noCut, rows.end()) << "the drop at 104 | 105 is in the table";
  EXPECT_EQ((*noCut)[0], "no cut");
  const std::string rule = ", but within 12 frames of the cut at 100 | 101";
  // Keeps the subtraction on the next line from wrapping around when the sentence is shorter than
  // the rule. The start and the end of the sentence are checked and the similarity between them is
  // left open, as it depends on the pictures.
  ASSERT_GT((*noCut)[2].size(), rule.size());
  EXPECT_EQ((*noCut)[2].substr((*noCut)[2].size() - rule.size()), rule);
  EXPECT_EQ((*noCut)[2].rfind("similarity ", 0), 0u) << (*noCut)[2];
  // Two shots have one border, and the shot table decides how many there are: the dropped cut gets
  // a row of its own kind and no vote.
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row[0] == "shot border"; }),
            static_cast<long>(shots.size()) - 1);
  EXPECT_EQ(tagsStartingWith(page, "<line class=\"mark dropped\" data-pair=\"103\"").size(), 1u);
}

// One command line and everything it may cause: the exit code, both output streams and the files
// left in the folder. A null errors means that standard error is not checked.
struct ReportCommandCase {
  const char* what;
  std::vector<std::string> arguments;  // "VIDEO" stands for a real video path, run from its folder
  int exitCode;
  const char* output;  // standard output exactly; "HELP": the help text
  const char* errors;  // standard error exactly; "USAGE" at its start: the usage text
  bool pageWritten;
};

class ReportCommandLine : public ::testing::TestWithParam<ReportCommandCase> {};

TEST_P(ReportCommandLine, AnswersHelpVersionAndWrongCommandLines) {
  const ReportCommandCase& c = GetParam();
  TempDir dir;
  const std::string videoName = "-clip.avi";  // a name that starts like a switch
  // Being static, the path is worked out for the first case and used again by the others; each
  // case then copies the clip into its own folder under the name that looks like a switch.
  static const std::string clip = madeOnce("three frames of seed 1", [](const std::string& folder) {
    writeLosslessVideo(folder + "/clip.avi", shotFrames(64, 48, {3}, {1}), kRate);
  }) + "/clip.avi";
  std::filesystem::copy_file(clip, dir.file(videoName));
  std::vector<std::string> argv{SHOTSCENE_REPORT_BINARY};
  for (const std::string& argument : c.arguments) argv.push_back(argument == "VIDEO" ? videoName : argument);
  // Run from the folder of the video, so that the bare name "-clip.avi" reaches the program. With
  // a path in front of it the name would not start with a dash, and the -- cases would test
  // nothing.
  const ProgramResult run = runProgram(argv, dir.path());
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
  const std::string usage = "Usage: shotscene-report [--stats] [--no-page] [-kf_shot] [-kf_scene] [--] VIDEO\n"
                            "       shotscene-report --help | --version\n";
  // Compared as a string, because == on the two character pointers would compare addresses.
  if (std::string(c.output) == "HELP") {
    // The help must open with the same usage text that a wrong command line gets, followed by an
    // empty line. Of the rest only a few words are looked for, so that its wording can change
    // freely.
    EXPECT_EQ(run.output.rfind(usage + "\n", 0), 0u) << run.output;
    for (const char* option : {"-h, --help", "--version", "--stats", "_report.html", "_stats.csv",
                               "shotscene-report(1)"}) {
      EXPECT_NE(run.output.find(option), std::string::npos) << option;
    }
  } else {
    EXPECT_EQ(run.output, c.output);
  }
  if (c.errors != nullptr) {
    std::string errors = c.errors;
    // Puts the usage text in place of the first five characters, the length of the word USAGE. The
    // message of the program follows it directly, which is why the cases write the two without a
    // blank between them.
    if (errors.rfind("USAGE", 0) == 0) errors.replace(0, 5, usage);
    EXPECT_EQ(run.errors, errors);
  }
  // Starts with the video alone: a help text or a refused command line must leave nothing behind.
  // A full run adds six files, named after the video without its extension.
  std::vector<std::string> expected{videoName};
  if (c.pageWritten) {
    for (const char* suffix :
         {"_report.html", "_scenes.srt", "_scenes.txt", "_shots.srt", "_shots.txt", "_transitions.csv"}) {
      expected.push_back(std::string("-clip") + suffix);
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folderEntries(dir.path()), expected);
}

// The cases keep the bare pointer from c_str(), so the string has to live as long as they do. A
// temporary in the table would leave them pointing at freed memory.
const std::string kVersionLine = std::string("shotscene-report ") + SHOTSCENE_VERSION + "\n";
const char* const kRunLines = "Shot segmentation analysis...\nScene segmentation analysis...\nCompleted!\n";

// The help case that names clip.mp4 shows that no run is tried, as the folder has no such file and
// a run would fail. For a missing file the line on standard output is fixed, while standard error
// is left unchecked by the null.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ReportCommandLine,
    ::testing::Values(
        ReportCommandCase{"--help: the help on standard output", {"--help"}, 0, "HELP", "", false},
        ReportCommandCase{"-h: the same help", {"-h"}, 0, "HELP", "", false},
        ReportCommandCase{"--help after a video: the help, no run", {"clip.mp4", "--help"}, 0, "HELP", "", false},
        ReportCommandCase{"--version: the project's version", {"--version"}, 0, kVersionLine.c_str(), "", false},
        ReportCommandCase{"no argument: the usage on standard error, and what is missing", {}, 255, "",
                          "USAGE" "shotscene-report: no video named\n", false},
        ReportCommandCase{"a switch after the video", {"VIDEO", "-kf_shots"}, 255, "",
                          "USAGE" "shotscene-report: unknown switch \"-kf_shots\" (a video whose name starts with "
                          "'-' comes after --)\n", false},
        ReportCommandCase{"two videos", {"--", "VIDEO", "VIDEO"}, 255, "",
                          "USAGE" "shotscene-report: one video at a time, not 2\n", false},
        ReportCommandCase{"an unknown long switch", {"--verbose"}, 255, "",
                          "USAGE" "shotscene-report: unknown switch \"--verbose\" (a video whose name starts "
                          "with '-' comes after --)\n", false},
        ReportCommandCase{"a video named like a switch without --", {"VIDEO"}, 255, "",
                          "USAGE" "shotscene-report: unknown switch \"-clip.avi\" (a video whose name starts "
                          "with '-' comes after --)\n", false},
        ReportCommandCase{"a video named like a switch after --", {"--", "VIDEO"}, 0, kRunLines, "", true},
        ReportCommandCase{"a missing file", {"nosuch.mp4"}, 255, "Can not load video file\n", nullptr, false}),
    CaseName());

struct TinyFramesCase {
  const char* what;
  int width;
  int height;
};

class ReportOfTinyFrames : public ::testing::TestWithParam<TinyFramesCase> {};

// The analysis finds no keypoints on such frames; the page still shows every
// shot with its picture (a frame a pixel wide is fitted into 320 pixels' height).
TEST_P(ReportOfTinyFrames, ShowsEveryShotWithItsPicture) {
  const TinyFramesCase& row = GetParam();
  TempDir dir;
  // The bgr0 pixel format stores a colour for every pixel, so sides of one pixel do not have to go
  // through halved colour planes as they would in yuv420p.
  ASSERT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=s=64x64:r=25 -vf scale=" + std::to_string(row.width) +
                       ":" + std::to_string(row.height) + " -frames:v 20 -c:v ffv1 -pix_fmt bgr0 " +
                       shellQuote(dir.file("tiny.avi"))),
            0);
  // The time limit turns a run that hangs on such frames into a failure: timeout then ends it with
  // a code of its own, which is not 0.
  const ProgramResult run = runProgram({"timeout", "60", SHOTSCENE_REPORT_BINARY, "tiny.avi"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, "Shot segmentation analysis...\nScene segmentation analysis...\nCompleted!\n");
  EXPECT_EQ(run.errors, "");
  const std::string page = readFile(dir.file("tiny_report.html"));
  const std::size_t shotRows = readIntRows(dir.file("tiny_shots.txt"), 5).size();
  // Without this, a run that found no shot would pass the counts below with zero on both sides.
  ASSERT_GE(shotRows, 1u);
  EXPECT_EQ(occurrences(page, "<a class=\"card\""), shotRows);
  EXPECT_GE(occurrences(page, "data:image/jpeg;base64,/9j/"), shotRows);
  EXPECT_EQ(occurrences(page, "class=\"nothumb\""), 0u);
}

// The last size is the extreme one: scaled to 160 pixels wide, a frame of 1 by 1000 would be
// 160000 pixels high, more than the 65535 that a JPEG can hold.
INSTANTIATE_TEST_SUITE_P(Sizes, ReportOfTinyFrames,
                         ::testing::Values(TinyFramesCase{"1 by 1", 1, 1}, TinyFramesCase{"1 by 100", 1, 100},
                                           TinyFramesCase{"100 by 1", 100, 1},
                                           TinyFramesCase{"1 by 1000 taller than a JPEG at 160 wide", 1, 1000}),
                         CaseName());

TEST(ReportProgram, NamesAVideoThatIsNoFileOnStandardErrorWithoutWaitingOnIt) {
  TempDir dir;
  // Opening a pipe for reading waits until something opens it for writing, and nothing here does.
  // A program that simply opened the file would hang until timeout ended it, and would then give
  // neither the exit code nor the messages expected below.
  ASSERT_EQ(mkfifo(dir.file("pipe.mp4").c_str(), 0600), 0);
  const ProgramResult run = runProgram({"timeout", "10", SHOTSCENE_REPORT_BINARY, dir.file("pipe.mp4")});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, "Can not load video file\n");
  EXPECT_EQ(run.errors, dir.file("pipe.mp4") + ": not a regular file\n");
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"pipe.mp4"});
}

TEST(ReportProgram, UnusableVideoSaysSoAndWritesNoPage) {
  TempDir dir;
  // The stream is a temporary that closes at the end of this statement, so the file is complete on
  // disk before the program starts.
  std::ofstream(dir.file("broken.mp4"), std::ios::binary) << "not a video";
  const RunResult run = runShotsceneReport({dir.file("broken.mp4")});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, "Can not load video file\n");
  // The text tables and subtitles must be missing as well as the page, so the folder may hold
  // nothing but the broken video.
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"broken.mp4"});
}

// The page is one of the run's results: it is written with them, or none is.
struct PageWriteCase {
  // Also the text that PrintTo shows for the case.
  const char* what;
  std::string videoName;
  long fileSizeLimit;  // 0: none; else bytes, above the tables and below the page
  bool linkAtPage;     // a symbolic link where the page goes
  const char* output;
  const char* reason;  // after the page's path on standard error; nullptr: nothing there
};

// GoogleTest calls this to print the parameter of a case; without it a struct is shown as raw
// bytes. It is found through the type of its argument, so it has to stay in the same namespace as
// the struct.
void PrintTo(const PageWriteCase& c, std::ostream* os) { *os << c.what; }

class ReportPageWrite : public ::testing::TestWithParam<PageWriteCase> {};

// Ties the console line, the exit code and the folder together: either the run says Completed! and
// all its files are there, or it fails and the folder is as it was before.
TEST_P(ReportPageWrite, EndsCompletedOnlyWithThePageInPlace) {
  const PageWriteCase& c = GetParam();
  TempDir dir;
  TempDir outside;
  const std::string video = dir.file(c.videoName);
  writeFourShots(video);
  const std::string base = video.substr(0, video.rfind('.'));
  if (c.linkAtPage) {
    // The link leads to a file in another folder, so writing through it would change something
    // outside the folder of the video. The checks at the end read that file again.
    std::ofstream(outside.file("their_page.html")) << "their page\n";
    std::filesystem::create_symlink(outside.file("their_page.html"), base + "_report.html");
  }
  // Taken after the video and the link are in place, so that any difference later comes from the
  // run itself.
  const std::vector<std::string> before = folderEntries(dir.path());
  const std::vector<std::string> argv{SHOTSCENE_REPORT_BINARY, video};
  const ProgramResult run = c.fileSizeLimit > 0 ? runProgramWithFileSizeLimit(c.fileSizeLimit, argv) : runProgram(argv);
  EXPECT_EQ(run.output, c.output);
  if (c.reason == nullptr) {
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(folderEntries(dir.path()).size(), before.size() + 6) << "four results, the page and the transitions";
    // The closing tag is the end of the page, so finding it shows that the page was written out in
    // full.
    EXPECT_NE(readFile(base + "_report.html").find("</html>"), std::string::npos);
    return;
  }
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.errors, base + "_report.html: " + c.reason + "\n");
  // Includes results finished before the page failed: they must be gone too, and the link must
  // still be there under its name.
  EXPECT_EQ(folderEntries(dir.path()), before) << "no result, no temporary";
  if (c.linkAtPage) {
    EXPECT_EQ(readFile(outside.file("their_page.html")), "their page\n");
  }
}

// With the 236 letters, the longest result name, ending in _transitions.csv, has 252 bytes, close
// to the usual limit of 255, so a temporary name that adds much to it could not be created. The
// size limit of 8192 bytes stands in for a full disk and is met at the end, after both analysis
// lines. The link is noticed earlier, before the scene analysis is announced.
INSTANTIATE_TEST_SUITE_P(
    Pages, ReportPageWrite,
    ::testing::Values(
        PageWriteCase{"a 240 byte file name", std::string(236, 'r') + ".avi", 0, false,
                 "Shot segmentation analysis...\nScene segmentation analysis...\nCompleted!\n", nullptr},
        PageWriteCase{"a full disk for the page", "clip.avi", 8192, false,
                 "Shot segmentation analysis...\nScene segmentation analysis...\nCan not write result files\n",
                 "File too large"},
        PageWriteCase{"a link where the page goes", "clip.avi", 0, true,
                 "Shot segmentation analysis...\nCan not write result files\n", "a symbolic link, not followed"}),
    CaseName());

}  // namespace
