#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shots/check_frames.h"
#include "shots/frame_pipeline.h"
#include "shots/transition_check.h"
#include "support/test_support.h"
#include "support/transition_frames.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 80;
constexpr int kCandidate = 45;  // curve index of the hand-made candidate

std::vector<cv::Mat> repeated(const cv::Mat& picture, int count) {
  return std::vector<cv::Mat>(static_cast<std::size_t>(count), picture);
}

void append(std::vector<cv::Mat>& frames, const std::vector<cv::Mat>& more) {
  frames.insert(frames.end(), more.begin(), more.end());
}

// Eighty frames each; the change, where there is one, starts at frame 40.
class CandidateVideos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const cv::Mat first = texturedFrame(kWidth, kHeight, 21);
    const cv::Mat second = texturedFrame(kWidth, kHeight, 22);
    const cv::Mat black = cv::Mat::zeros(first.size(), first.type());
    writeLosslessVideo(dir_->file("still.avi"), repeated(first, kFrames), 25);

    std::vector<cv::Mat> fade = repeated(first, 40);
    append(fade, crossFadeFrames(first, second, 10));
    append(fade, repeated(second, 30));
    writeLosslessVideo(dir_->file("fade.avi"), fade, 25);

    std::vector<cv::Mat> dip = repeated(first, 40);
    append(dip, crossFadeFrames(first, black, 10));
    append(dip, crossFadeFrames(black, first, 10));
    append(dip, repeated(first, 20));
    writeLosslessVideo(dir_->file("dip.avi"), dip, 25);

    std::vector<cv::Mat> wipe = repeated(first, 40);
    append(wipe, diagonalWipeFrames(first, second, 20));
    append(wipe, repeated(second, 20));
    writeLosslessVideo(dir_->file("wipe.avi"), wipe, 25);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};
TempDir* CandidateVideos::dir_ = nullptr;

struct Fields {
  float score;
  float start;
  float end;
};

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

void verify(FrameWay way, std::vector<CurvePoint>& curve, const std::vector<ShotRecord>& abruptShots,
            const std::string& video) {
  if (way == FrameWay::reader) {
    verifyGradualTransitions(curve, abruptShots, kFrames, video, false, 1.0f, 1.0f);
    return;
  }
  PairMeasurements measured = measureVideoPairs(video, false, 1.0, 2);
  ASSERT_EQ(measured.frameCount, kFrames);
  if (way == FrameWay::decodeLetGo) {
    measured.store.features.clear();
    measured.store.samples.clear();
  }
  const std::map<int, SharedFeatures> features =
      completeCheckFrames(video, measured.store, transitionReads(curve, abruptShots, kFrames), false, 1.0f)
          .value();
  verifyGradualTransitions(curve, abruptShots, kFrames, measured.store, [&](int position) {
    auto found = features.find(position);
    return found == features.end() ? SharedFeatures() : found->second;
  });
}

class Verification : public CandidateVideos, public ::testing::WithParamInterface<CandidateCase> {};

TEST_P(Verification, ConfirmsRejectsOrLeavesTheCandidate) {
  for (FrameWay way : {FrameWay::reader, FrameWay::decodeKept, FrameWay::decodeLetGo}) {
  SCOPED_TRACE(way == FrameWay::reader ? "frames from a reader" : way == FrameWay::decodeKept
                                                                     ? "frames the decode kept"
                                                                     : "frames read again");
  const CandidateCase& row = GetParam();
  std::vector<CurvePoint> curve(kFrames - 1);
  for (int i = 0; i < kFrames - 1; ++i) {
    curve[i].smoothedSimilarity = 1.0f - 0.01f * static_cast<float>(i % 7);
    curve[i].minimumDepth = 0.01f * static_cast<float>(i % 3);
  }
  curve[kCandidate].transitionScore = row.candidate.score;
  curve[kCandidate].transitionStart = row.candidate.start;
  curve[kCandidate].transitionEnd = row.candidate.end;
  const std::vector<CurvePoint> before = curve;

  std::vector<ShotRecord> abruptShots;
  if (row.cutLastFrame > 0) abruptShots.push_back(ShotRecord{0, row.cutLastFrame, 0, 0, 0});
  abruptShots.push_back(ShotRecord{0, kFrames, 0, 0, 0});

  verify(way, curve, abruptShots, dir_->file(row.video));

  EXPECT_EQ(curve[kCandidate].transitionScore, row.expected.score);
  EXPECT_EQ(curve[kCandidate].transitionStart, row.expected.start);
  EXPECT_EQ(curve[kCandidate].transitionEnd, row.expected.end);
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

constexpr Fields kRejected{0.0f, -1.0f, -1.0f};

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

}  // namespace
