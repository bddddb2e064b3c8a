/*
 * Tests how a gradual transition candidate, held in the score, start and end of a curve entry, is
 * confirmed, moved or rejected. The first suite runs the whole check over small generated videos
 * and expects the same outcome for every way of supplying frames. The next two replace the frame
 * measurements by fixed answers, to pin down which windows the decision asks about, in what order,
 * and which figures it records. The last one checks the list of frame positions worked out
 * beforehand, which the first suite uses to complete what a decode kept.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shots/check_frames.h"
#include "shots/frame_pipeline.h"
#include "shots/transition_check.h"
#include "shots/transition_decision.h"
#include "shots/transition_reads.h"
#include "support/reader_transition_check.h"
#include "support/made_once.h"
#include "support/test_support.h"
#include "support/transition_frames.h"

using namespace shotscene_internal;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The parts of each video below must add up to this, as in 40 + 10 + 30 for the fade. The curve
// has one entry fewer, 79.
constexpr int kFrames = 80;
constexpr int kCandidate = 45;  // curve index of the hand-made candidate

// The copies are cv::Mat headers sharing one pixel buffer, so writing into one frame would change
// them all.
std::vector<cv::Mat> repeated(const cv::Mat& picture, int count) {
  return std::vector<cv::Mat>(static_cast<std::size_t>(count), picture);
}

void append(std::vector<cv::Mat>& frames, const std::vector<cv::Mat>& more) {
  frames.insert(frames.end(), more.begin(), more.end());
}

// Eighty frames each; the change, where there is one, starts at frame 40.
// Made once for every case of the suite and only read.
class CandidateVideos : public ::testing::Test {
 protected:
  // GoogleTest calls this before the first case of the suite, so folder_ is set by the time a case
  // asks for a video.
  static void SetUpTestSuite() {
    folder_ = madeOnce("candidate videos", [](const std::string& folder) {
      const cv::Mat first = texturedFrame(kWidth, kHeight, 21);
      const cv::Mat second = texturedFrame(kWidth, kHeight, 22);
      const cv::Mat black = cv::Mat::zeros(first.size(), first.type());
      writeLosslessVideo(folder + "/still.avi", repeated(first, kFrames), 25);

      // Frames 40 to 49 show the second picture with weights 1/11 to 10/11, and frame 50 is the
      // first to show it alone. The window 40 to 50 in the cases therefore spans the whole change.
      std::vector<cv::Mat> fade = repeated(first, 40);
      append(fade, crossFadeFrames(first, second, 10));
      append(fade, repeated(second, 30));
      writeLosslessVideo(folder + "/fade.avi", fade, 25);

      // Darkens over frames 40 to 49 and brightens over 50 to 59. No frame is fully black: 49 and
      // 50 both keep 1/11 of the picture. Frame 40 still has 10/11 of it and frame 60 all of it,
      // so the ends of a 40 to 60 window look alike although the frames between them change
      // steadily.
      std::vector<cv::Mat> dip = repeated(first, 40);
      append(dip, crossFadeFrames(first, black, 10));
      append(dip, crossFadeFrames(black, first, 10));
      append(dip, repeated(first, 20));
      writeLosslessVideo(folder + "/dip.avi", dip, 25);

      // The front crosses during frames 40 to 59, and frame 59 already shows the second picture
      // alone. That is the twenty frame window 40 to 60 the wipe case expects.
      std::vector<cv::Mat> wipe = repeated(first, 40);
      append(wipe, diagonalWipeFrames(first, second, 20));
      append(wipe, repeated(second, 20));
      writeLosslessVideo(folder + "/wipe.avi", wipe, 25);
    });
  }
  static std::string video(const std::string& name) { return folder_ + "/" + name; }
  static std::string folder_;
};
std::string CandidateVideos::folder_;

// The three transition fields of a curve entry, used both for the candidate put in and for the
// result expected.
struct Fields {
  float score;
  float start;
  float end;
};

// One candidate, placed at curve entry kCandidate, with the video it is checked against and the
// fields it should end with.
struct CandidateCase {
  const char* what;
  const char* video;
  Fields candidate;
  int cutLastFrame;  // an abrupt shot end besides the video's last frame; 0 for none
  Fields expected;
};

// The check reads the same frames whichever way they reach it: seeking a
// reader, from what the decode kept, or from a forward pass for frames the
// decode let go.
enum class FrameWay { reader, decodeKept, decodeLetGo };

// Runs the check on the curve in place. The reader way passes the video's path; the other two take
// measurements from a decode, complete them with the frames the check will read, and answer its
// feature requests from the resulting map.
void verify(FrameWay way, std::vector<CurvePoint>& curve, const std::vector<ShotRecord>& abruptShots,
            const std::string& video) {
  if (way == FrameWay::reader) {
    verifyGradualTransitions(curve, abruptShots, kFrames, video, false, 1.0f, 1.0f);
    return;
  }
  // One decode of each video serves both ways; each way works on its own copy.
  static std::map<std::string, PairMeasurements> decoded;
  // The map is static, so a video is decoded on its first use and later cases reuse the result.
  if (!decoded.count(video)) decoded[video] = measureVideoPairs(video, {false, 1.0}, 2);
  // A copy, because the clearing below must not reach the cached measurements that later cases
  // start from.
  PairMeasurements measured = decoded.at(video);
  // A failure here returns from this function alone; the calling test goes on to its own
  // comparisons.
  ASSERT_EQ(measured.frameCount, kFrames);
  // Emptying both stores leaves the completion below to supply every feature and sample the check
  // reads.
  if (way == FrameWay::decodeLetGo) {
    measured.store.features.clear();
    measured.store.samples.clear();
  }
  // The reads are worked out from the curve before the check runs, because the check overwrites
  // the candidate they depend on.
  const std::map<int, SharedFeatures> features =
      completeCheckFrames(videoAsItIsNow(video), measured.store, transitionReads(curve, abruptShots, kFrames), {false, 1.0})
          .value();
  // A position with no entry in the map gets a default SharedFeatures.
  verifyGradualTransitions(curve, abruptShots, kFrames, measured.store, [&](int position) {
    auto found = features.find(position);
    return found == features.end() ? SharedFeatures() : found->second;
  });
}

class Verification : public CandidateVideos, public ::testing::WithParamInterface<CandidateCase> {};

TEST_P(Verification, ConfirmsRejectsOrLeavesTheCandidate) {
  // Each way starts from a freshly built curve, since the check changes the curve it is given.
  for (FrameWay way : {FrameWay::reader, FrameWay::decodeKept, FrameWay::decodeLetGo}) {
  SCOPED_TRACE(way == FrameWay::reader ? "frames from a reader" : way == FrameWay::decodeKept
                                                                     ? "frames the decode kept"
                                                                     : "frames read again");
  const CandidateCase& row = GetParam();
  std::vector<CurvePoint> curve(kFrames - 1);
  // The values repeat every 7 and every 3 entries, so neighbouring entries differ and a check that
  // overwrote or shifted these fields would show in the comparison with the copy.
  for (int i = 0; i < kFrames - 1; ++i) {
    curve[i].smoothedSimilarity = 1.0f - 0.01f * static_cast<float>(i % 7);
    curve[i].minimumDepth = 0.01f * static_cast<float>(i % 3);
  }
  curve[kCandidate].transitionScore = row.candidate.score;
  curve[kCandidate].transitionStart = row.candidate.start;
  curve[kCandidate].transitionEnd = row.candidate.end;
  const std::vector<CurvePoint> before = curve;

  std::vector<ShotRecord> abruptShots;
  // Shot records go in order of their last frame, so the extra cut precedes the record that ends
  // at the video's last frame. That final record is 35 frames from the candidate, well clear of
  // the twelve frame limit.
  if (row.cutLastFrame > 0) abruptShots.push_back(ShotRecord{0, row.cutLastFrame, 0, 0, 0});
  abruptShots.push_back(ShotRecord{0, kFrames, 0, 0, 0});

  verify(way, curve, abruptShots, video(row.video));

  EXPECT_EQ(curve[kCandidate].transitionScore, row.expected.score);
  EXPECT_EQ(curve[kCandidate].transitionStart, row.expected.start);
  EXPECT_EQ(curve[kCandidate].transitionEnd, row.expected.end);
  // The check may touch the transition fields of the candidate alone. Every other entry must keep
  // its zeros, not the -1 bounds of a rejection, and the similarity and depth must survive
  // everywhere.
  for (int i = 0; i < kFrames - 1; ++i) {
    EXPECT_EQ(curve[i].smoothedSimilarity, before[i].smoothedSimilarity) << i;
    EXPECT_EQ(curve[i].minimumDepth, before[i].minimumDepth) << i;
    if (i == kCandidate) continue;
    EXPECT_EQ(curve[i].transitionScore, 0.0f) << i;
    EXPECT_EQ(curve[i].transitionStart, 0.0f) << i;
    EXPECT_EQ(curve[i].transitionEnd, 0.0f) << i;
  }
  }
}

// A rejected candidate has score zero and bounds of -1, which tells it apart both from an
// untouched entry, whose bounds are 0, and from a candidate left alone, which keeps its fields.
constexpr Fields kRejected{0.0f, -1.0f, -1.0f};

// The candidate sits at 45, so cuts at 34 and 56 leave it alone while one at 57 lets it be
// examined; the rejection is what proves the examination took place. The two dip cases differ in
// the window's end: at 60 the ends are compared and found alike, while 85 lies past the last of
// the 80 frames, so nothing can be compared and the candidate stays. The wipe's 40 to 50 becomes
// 40 to 60 because the passing line window replaces the candidate's own.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Verification,
    ::testing::Values(
        CandidateCase{"a score just below 0.3 is no candidate", "still.avi", {0.2999f, 40, 50}, 0,
                      {0.2999f, 40, 50}},
        CandidateCase{"eleven frames before an abrupt cut it is left alone", "still.avi",
                      {0.9f, 40, 50}, kCandidate + 11, {0.9f, 40, 50}},
        CandidateCase{"eleven frames after an abrupt cut it is left alone", "still.avi",
                      {0.9f, 40, 50}, kCandidate - 11, {0.9f, 40, 50}},
        CandidateCase{"twelve frames from an abrupt cut it is examined", "still.avi", {0.3f, 40, 50},
                      kCandidate + 12, kRejected},
        CandidateCase{"a reversed window is left alone", "still.avi", {0.9f, 50, 40}, 0,
                      {0.9f, 50, 40}},
        CandidateCase{"a strong candidate over still frames finds no wipe", "still.avi",
                      {0.9f, 40, 50}, 0, kRejected},
        CandidateCase{"an empty window is rejected whatever the score", "fade.avi", {0.9f, 45, 45}, 0,
                      kRejected},
        CandidateCase{"a cross fade to another picture is confirmed as it is", "fade.avi",
                      {0.4f, 40, 50}, 0, {0.4f, 40, 50}},
        CandidateCase{"a long window finds the fade in one of its ten frame pieces", "fade.avi",
                      {0.4f, 20, 60}, 0, {0.4f, 20, 60}},
        CandidateCase{"a dip to black and back to the same picture is rejected", "dip.avi",
                      {0.4f, 40, 60}, 0, kRejected},
        CandidateCase{"an end frame past the video confirms without comparing", "dip.avi",
                      {0.4f, 40, 85}, 0, {0.4f, 40, 85}},
        CandidateCase{"a wipe gets the passing twenty frame window", "wipe.avi", {0.8f, 40, 50}, 0,
                      {0.8f, 40, 60}},
        CandidateCase{"a wipe scored exactly 0.5 gets no line test", "wipe.avi", {0.5f, 40, 50}, 0,
                      kRejected}),
    CaseName());

// ---- The decision over fixed window answers -----------------------------------

using Window = std::pair<int, int>;  // first and end position

// One candidate with the fixed answers to every question the decision may ask, then the verdict,
// fields and questions expected. Listing the questions pins down where the decision stops asking,
// which the verdict alone would not show.
struct DecisionCase {
  const char* what;
  Fields candidate;
  std::map<Window, float> fractions;  // monotonic fraction per window; 0 for any other
  std::set<int> lineStarts;           // line windows that show a wipe
  std::optional<float> endsAlike;     // nothing: an end frame cannot be read
  TransitionVerdict verdict;
  Fields expected;
  std::vector<Window> monotonicAsked;  // in the order asked
  std::vector<int> linesAsked;
  // Needed because a rejection overwrites the window with -1, so it cannot be taken from the
  // expected fields. Rows with another verdict leave it unused.
  Window endsAt{0, 0};  // where the ends of a rejected candidate were compared
};

class Decision : public ::testing::TestWithParam<DecisionCase> {};

// Replaces the three measurements by functions that log each question and answer from the row, so
// the rules are tested without any video.
TEST_P(Decision, FollowsTheWindowAnswers) {
  const DecisionCase& row = GetParam();
  std::vector<Window> monotonicAsked;
  std::vector<int> linesAsked;
  std::vector<Window> endsAsked;
  CandidateChecks checks;
  // A window the row does not list answers 0, which is no evidence of a steady change.
  checks.monotonicFraction = [&](int first, int end) {
    monotonicAsked.emplace_back(first, end);
    const auto found = row.fractions.find({first, end});
    return found == row.fractions.end() ? 0.0f : found->second;
  };
  checks.slantedLine = [&](int first, int end) {
    EXPECT_EQ(end, first + 20) << "line windows are twenty frames";
    linesAsked.push_back(first);
    return row.lineStarts.count(first) > 0;
  };
  // The bounds arrive as floats but are whole numbers in every row, so the casts lose nothing.
  checks.boundarySimilarity = [&](float start, float end) {
    endsAsked.emplace_back(static_cast<int>(start), static_cast<int>(end));
    return row.endsAlike;
  };
  CurvePoint point;
  point.transitionScore = row.candidate.score;
  point.transitionStart = row.candidate.start;
  point.transitionEnd = row.candidate.end;

  // The decision returns its verdict and also edits the point in place, so both are checked.
  EXPECT_EQ(decideTransition(point, checks), row.verdict);
  EXPECT_EQ(point.transitionScore, row.expected.score);
  EXPECT_EQ(point.transitionStart, row.expected.start);
  EXPECT_EQ(point.transitionEnd, row.expected.end);
  EXPECT_EQ(monotonicAsked, row.monotonicAsked);
  EXPECT_EQ(linesAsked, row.linesAsked);
  // The ends are compared only for a candidate with evidence, at its window as it ends up.
  std::vector<Window> ends;
  // Three outcomes for the ends: alike ends were compared at endsAt; a candidate without evidence
  // never gets that far; the rest were compared at the window they keep. For the wipe moved from
  // 100-125 to 120-140, that is 120 and 140, not the original ends.
  if (row.verdict == TransitionVerdict::kAlikeEnds) {
    ends.push_back(row.endsAt);
  } else if (row.verdict != TransitionVerdict::kNoSteadyChange && row.verdict != TransitionVerdict::kNoSweepingLine) {
    ends.emplace_back(static_cast<int>(row.expected.start), static_cast<int>(row.expected.end));
  }
  EXPECT_EQ(endsAsked, ends);
}

// Paired with a row at 0.05 itself to show that the limit belongs to the rejecting side.
constexpr float kJustBelowBoundary = 0.049999997f;  // the float below the one nearest 0.05
// The smallest score that earns a line test, as 0.5 itself does not.
constexpr float kJustAboveHalf = 0.50000006f;       // the float above 0.5
using V = TransitionVerdict;

// With d the window's length, up to 12 frames are asked about as one window. Longer ones are cut
// into ten frame pieces starting two frames apart, (d - 10) / 2 of them rounded down: 13 gives 1,
// 16 gives 3, 25 gives 7. Line windows start every ten frames before the window's end and may run
// past it, so 100 to 125 has starts 100, 110 and 120, the last reaching 140. Without evidence, a
// score above 0.5 ends in kNoSweepingLine and a lower one in kNoSteadyChange.
INSTANTIATE_TEST_SUITE_P(
    Rules, Decision,
    ::testing::Values(
        DecisionCase{"d 12 is one monotonic window of twelve frames", {0.4f, 100, 112}, {}, {}, 0.0f,
                     V::kNoSteadyChange, kRejected, {{100, 112}}, {}},
        DecisionCase{"d 12 steady over its twelve frames is confirmed", {0.4f, 100, 112}, {{{100, 112}, 0.2f}}, {},
                     0.0f, V::kGradualChange, {0.4f, 100, 112}, {{100, 112}}, {}},
        DecisionCase{"d 13 is one ten frame piece at its start", {0.4f, 100, 113}, {}, {}, 0.0f,
                     V::kNoSteadyChange, kRejected, {{100, 110}}, {}},
        DecisionCase{"d 14 is two pieces two frames apart", {0.4f, 100, 114}, {}, {}, 0.0f, V::kNoSteadyChange,
                     kRejected, {{100, 110}, {102, 112}}, {}},
        DecisionCase{"d 15 is still two pieces", {0.4f, 100, 115}, {}, {}, 0.0f, V::kNoSteadyChange, kRejected,
                     {{100, 110}, {102, 112}}, {}},
        DecisionCase{"d 16 is three pieces", {0.4f, 100, 116}, {}, {}, 0.0f, V::kNoSteadyChange, kRejected,
                     {{100, 110}, {102, 112}, {104, 114}}, {}},
        DecisionCase{"the first steady piece decides", {0.4f, 100, 116}, {{{102, 112}, 0.5f}, {{104, 114}, 0.5f}},
                     {}, 0.0f, V::kGradualChange, {0.4f, 100, 116}, {{100, 110}, {102, 112}}, {}},
        DecisionCase{"the last piece of d 16 counts", {0.4f, 100, 116}, {{{104, 114}, 0.5f}}, {}, 0.0f,
                     V::kGradualChange, {0.4f, 100, 116}, {{100, 110}, {102, 112}, {104, 114}}, {}},
        DecisionCase{"a fraction of exactly 0.15 is evidence", {0.4f, 100, 112}, {{{100, 112}, 0.15f}}, {}, 0.0f,
                     V::kGradualChange, {0.4f, 100, 112}, {{100, 112}}, {}},
        DecisionCase{"a piece with exactly 0.15 is evidence", {0.4f, 100, 120}, {{{100, 110}, 0.15f}}, {}, 0.0f,
                     V::kGradualChange, {0.4f, 100, 120}, {{100, 110}}, {}},
        DecisionCase{"a fraction just below 0.15 is none", {0.4f, 100, 112}, {{{100, 112}, 0.1499999f}}, {}, 0.0f,
                     V::kNoSteadyChange, kRejected, {{100, 112}}, {}},
        DecisionCase{"ends alike at exactly 0.05 reject", {0.4f, 100, 112}, {{{100, 112}, 0.2f}}, {}, 0.05f,
                     V::kAlikeEnds, kRejected, {{100, 112}}, {}, {100, 112}},
        DecisionCase{"ends alike just below 0.05 confirm", {0.4f, 100, 112}, {{{100, 112}, 0.2f}}, {},
                     kJustBelowBoundary, V::kGradualChange, {0.4f, 100, 112}, {{100, 112}}, {}},
        DecisionCase{"ends alike at 0.1 reject", {0.4f, 100, 112}, {{{100, 112}, 0.2f}}, {}, 0.1f, V::kAlikeEnds,
                     kRejected, {{100, 112}}, {}, {100, 112}},
        DecisionCase{"an unreadable end keeps the candidate as it is", {0.4f, 100, 112}, {{{100, 112}, 0.2f}}, {},
                     std::nullopt, V::kEndsUnreadable, {0.4f, 100, 112}, {{100, 112}}, {}},
        DecisionCase{"score exactly 0.5 gets no line test", {0.5f, 100, 125}, {}, {100, 110, 120}, 0.0f,
                     V::kNoSteadyChange, kRejected, {{100, 110}, {102, 112}, {104, 114}, {106, 116}, {108, 118},
                     {110, 120}, {112, 122}}, {}},
        DecisionCase{"score exactly 0.3 gets no line test", {0.3f, 100, 112}, {}, {100}, 0.0f, V::kNoSteadyChange,
                     kRejected, {{100, 112}}, {}},
        DecisionCase{"line windows of 100 to 125 start at 100 110 and 120", {kJustAboveHalf, 100, 125}, {}, {},
                     0.0f, V::kNoSweepingLine, kRejected, {{100, 110}, {102, 112}, {104, 114}, {106, 116},
                     {108, 118}, {110, 120}, {112, 122}}, {100, 110, 120}},
        DecisionCase{"only the third line window passes the window becomes 120 to 140", {kJustAboveHalf, 100, 125},
                     {}, {120}, 0.0f, V::kWipe, {kJustAboveHalf, 120, 140}, {{100, 110}, {102, 112}, {104, 114},
                     {106, 116}, {108, 118}, {110, 120}, {112, 122}}, {100, 110, 120}},
        DecisionCase{"the first passing line window decides", {0.9f, 100, 125}, {}, {110, 120}, 0.0f, V::kWipe,
                     {0.9f, 110, 130}, {{100, 110}, {102, 112}, {104, 114}, {106, 116}, {108, 118}, {110, 120},
                     {112, 122}}, {100, 110}},
        DecisionCase{"no line window starts at the window's end", {0.9f, 100, 120}, {}, {120}, 0.0f,
                     V::kNoSweepingLine, kRejected, {{100, 110}, {102, 112}, {104, 114}, {106, 116}, {108, 118}},
                     {100, 110}},
        DecisionCase{"a wipe whose line window ends alike is rejected", {0.9f, 100, 110}, {}, {100}, 0.05f,
                     V::kAlikeEnds, kRejected, {{100, 110}}, {100}, {100, 120}},
        DecisionCase{"a wipe with an unreadable end keeps its line window", {0.9f, 100, 110}, {}, {100},
                     std::nullopt, V::kEndsUnreadable, {0.9f, 100, 120}, {{100, 110}}, {100}},
        DecisionCase{"an empty window is rejected whatever the score", {0.9f, 100, 100}, {}, {100}, 0.0f,
                     V::kNoSweepingLine, kRejected, {{100, 100}}, {}}),
    CaseName());

// Like DecisionCase, but expects the recorded measurements instead of the verdict and the
// questions.
struct FiguresCase {
  const char* what;
  Fields candidate;
  std::map<Window, float> fractions;  // monotonic fraction per window; 0 for any other
  std::set<int> lineStarts;           // line windows that show a wipe
  std::optional<float> endsAlike;     // nothing: an end frame cannot be read
  float steadyShare;                  // as recorded; -1: not measured
  float endsLikeness;
};

class DecisionFigures : public ::testing::TestWithParam<FiguresCase> {};

// What the check measured on its way, for the report to tell why it decided.
TEST_P(DecisionFigures, RecordTheShareThatDecidedAndTheEndsLikeness) {
  const FiguresCase& row = GetParam();
  CandidateChecks checks;
  checks.monotonicFraction = [&](int first, int end) {
    const auto found = row.fractions.find({first, end});
    return found == row.fractions.end() ? 0.0f : found->second;
  };
  checks.slantedLine = [&](int first, int) { return row.lineStarts.count(first) > 0; };
  // The same answer whatever the window, as these rows test what is recorded and not where the
  // ends lie.
  checks.boundarySimilarity = [&](float, float) { return row.endsAlike; };
  CurvePoint point;
  point.transitionScore = row.candidate.score;
  point.transitionStart = row.candidate.start;
  point.transitionEnd = row.candidate.end;
  TransitionFigures figures;
  // The third argument is optional; the suite above decides without it.
  decideTransition(point, checks, &figures);
  EXPECT_EQ(figures.steadyShare, row.steadyShare);
  EXPECT_EQ(figures.endsLikeness, row.endsLikeness);
}

INSTANTIATE_TEST_SUITE_P(
    Measured, DecisionFigures,
    ::testing::Values(
        FiguresCase{"a short window's one share and the ends' likeness", {0.4f, 100, 112}, {{{100, 112}, 0.2f}}, {},
                    0.01f, 0.2f, 0.01f},
        FiguresCase{"the first steady piece's share, not a later larger one", {0.4f, 100, 116},
                    {{{102, 112}, 0.3f}, {{104, 114}, 0.6f}}, {}, 0.02f, 0.3f, 0.02f},
        FiguresCase{"no steady piece: the largest share seen and no ends compared", {0.4f, 100, 116},
                    {{{100, 110}, 0.05f}, {{102, 112}, 0.12f}, {{104, 114}, 0.08f}}, {}, 0.0f, 0.12f, -1},
        FiguresCase{"a wipe: the largest share and the likeness of its line window's ends", {0.9f, 100, 125},
                    {{{102, 112}, 0.1f}}, {110}, 0.03f, 0.1f, 0.03f},
        FiguresCase{"alike ends: their likeness", {0.4f, 100, 112}, {{{100, 112}, 0.2f}}, {}, 0.3f, 0.2f, 0.3f},
        FiguresCase{"an unreadable end: the share, no likeness", {0.4f, 100, 112}, {{{100, 112}, 0.2f}}, {},
                    std::nullopt, 0.2f, -1}),
    CaseName());

// ---- What the check may read ------------------------------------------------------

struct ReadsCase {
  const char* what;
  float score;
  int first;
  int last;
  // Each position is listed once, even when it ends one window and starts another.
  std::vector<int> boundaries;  // ascending
  int samplesEnd;               // samples first .. samplesEnd - 1; first itself for none
};

class Reads : public ::testing::TestWithParam<ReadsCase> {};

// One candidate at curve entry 150 of a 300-frame video without cuts.
TEST_P(Reads, CoverTheWindowAndEveryLineWindowThatMayReplaceIt) {
  const ReadsCase& row = GetParam();
  std::vector<CurvePoint> curve(299);
  curve[150].transitionScore = row.score;
  curve[150].transitionStart = static_cast<float>(row.first);
  curve[150].transitionEnd = static_cast<float>(row.last);
  // The single shot ends at frame 300, far from entry 150, so no nearby cut keeps the candidate
  // from being examined.
  const TransitionReads reads = transitionReads(curve, {ShotRecord{1, 300, 0, 0, 0}}, 300);
  EXPECT_EQ(reads.boundaryPositions, row.boundaries);
  std::vector<int> samples;
  // Runs zero times when samplesEnd equals first, which is how a row expects no samples.
  for (int position = row.first; position < row.samplesEnd; ++position) samples.push_back(position);
  EXPECT_EQ(reads.samplePositions, samples);
}

// Which line window will pass is not known in advance, so a score above 0.5 has to reserve them
// all. For 100 to 125 these are 100-120, 110-130 and 120-140; together with the window's own ends
// they give the six boundaries, and the samples run on to 139. An empty window has a single
// boundary, as its start and end are the same frame.
INSTANTIATE_TEST_SUITE_P(
    Windows, Reads,
    ::testing::Values(
        ReadsCase{"a candidate of 0.5 reads its window and its ends", 0.5f, 100, 125, {100, 125}, 125},
        ReadsCase{"a stronger one also reads the line windows at 100 110 and 120", 0.50000006f, 100, 125,
                  {100, 110, 120, 125, 130, 140}, 140},
        ReadsCase{"no line window starts at the window's end", 0.9f, 100, 120, {100, 110, 120, 130}, 130},
        ReadsCase{"an empty window reads only its end frame", 0.9f, 100, 100, {100}, 100},
        ReadsCase{"no candidate below 0.3 reads anything", 0.2999f, 100, 125, {}, 100},
        ReadsCase{"a reversed window reads nothing", 0.9f, 125, 100, {}, 125}),
    CaseName());

}  // namespace
