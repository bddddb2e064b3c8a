/*
 * Runs analyzeChunk over short synthetic videos and checks which pairs it writes, with what
 * scores, and which frames it reports as isolated. Pair k joins frames k and k + 1, and a chunk
 * from start to end takes in the frames up to end - 1, so the pair across its border stays out of
 * it. The second half leaves video aside and drives followFlash directly with made-up features,
 * where the similarity of two frames can be set exactly. There a look-back is carried through two
 * calls, the first with the dropping pair and the second with the pair after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "shots/flash_look_back.h"
#include "support/chunk_reference.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Analysed {
  std::vector<PairScores> pairs;
  std::vector<int> isolated;
};

// Every pair starts at -1, so a pair the chunk leaves alone can be told from one measured as zero.
// Twenty frames give 19 pairs, numbered 0 to 18.
Analysed analyse(const std::string& video, int frameCount, int start, int end) {
  Analysed result;
  result.pairs.assign(frameCount - 1, PairScores{-1, -1, -1, -1, -1});
  analyzeChunk(start, end, result.pairs, video, false, 1.0, result.isolated);
  return result;
}

// Twenty frames of one picture, with `replaced` frames showing another.
std::string writeShot(const TempDir& dir, const std::vector<int>& replaced, bool cutAfterReplaced) {
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 20; ++f) {
    // With cutAfterReplaced the list must not be empty, since its first entry marks the cut: {10}
    // then turns frames 10 to 19 into the other picture, while without the flag frame 10 alone
    // changes.
    const bool other = std::find(replaced.begin(), replaced.end(), f) != replaced.end() ||
                       (cutAfterReplaced && f > replaced.front());
    frames.push_back(texturedFrame(kWidth, kHeight, other ? 2 : 1, f % 3, 0));
  }
  const std::string path = dir.file("shot.avi");
  writeLosslessVideo(path, frames, 25);
  return path;
}

TEST(ChunkAnalysis, AFlashBetweenAlikeFramesIsReportedOnce) {
  TempDir dir;
  const Analysed a = analyse(writeShot(dir, {10}, false), 20, 0, 20);
  EXPECT_EQ(a.isolated, std::vector<int>{10});
  // Pairs 9 and 10 both touch the odd frame 10, so both drop, while pair 8 joins two frames of the
  // same picture.
  EXPECT_LT(a.pairs[9].similarity, 0.03f);
  EXPECT_LT(a.pairs[10].similarity, 0.03f);
  EXPECT_GT(a.pairs[8].similarity, 0.3f);
}

TEST(ChunkAnalysis, ACutIsNoFlash) {
  TempDir dir;
  const Analysed a = analyse(writeShot(dir, {10}, true), 20, 0, 20);
  EXPECT_TRUE(a.isolated.empty());
  EXPECT_LT(a.pairs[9].similarity, 0.03f);
  EXPECT_GT(a.pairs[10].similarity, 0.3f);
}

TEST(ChunkAnalysis, ADropAtTheLastPairOfTheChunkHasNoLookBack) {
  TempDir dir;
  const std::string video = writeShot(dir, {10}, false);
  // The chunk holds frames 0 to 10, so pair 9 is its last. Frame 11, which would show the return
  // to the first picture, lies outside, and the flash goes unreported here.
  const Analysed a = analyse(video, 20, 0, 11);
  EXPECT_TRUE(a.isolated.empty());
  EXPECT_LT(a.pairs[9].similarity, 0.03f);
  EXPECT_EQ(a.pairs[10].similarity, -1.0f) << "the pair that joins the next chunk is left alone";
}

TEST(ChunkAnalysis, ALaterChunkMeasuresTheSamePairsAsOneWholeChunk) {
  TempDir dir;
  const std::string video = writeShot(dir, {12}, false);
  const Analysed whole = analyse(video, 20, 0, 20);
  const Analysed part = analyse(video, 20, 7, 20);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(part.pairs[k].similarity, -1.0f) << k;
  // Exact equality is meant: a pair's scores must not depend on the frame at which its chunk
  // began.
  for (int k = 7; k < 19; ++k) {
    EXPECT_EQ(part.pairs[k].histCorrelation, whole.pairs[k].histCorrelation) << k;
    EXPECT_EQ(part.pairs[k].histBhattSimilarity, whole.pairs[k].histBhattSimilarity) << k;
    EXPECT_EQ(part.pairs[k].matchRatioEarlier, whole.pairs[k].matchRatioEarlier) << k;
    EXPECT_EQ(part.pairs[k].matchRatioLater, whole.pairs[k].matchRatioLater) << k;
    EXPECT_EQ(part.pairs[k].similarity, whole.pairs[k].similarity) << k;
  }
  EXPECT_EQ(part.isolated, whole.isolated);
}

TEST(ChunkAnalysis, AOneFrameChunkWritesNoPair) {
  TempDir dir;
  const Analysed a = analyse(writeShot(dir, {10}, false), 20, 5, 6);
  for (const PairScores& pair : a.pairs) EXPECT_EQ(pair.similarity, -1.0f);
}

TEST(ChunkAnalysis, FramesPastTheDecodableEndGiveZeroPairs) {
  TempDir dir;
  const std::string video = writeShot(dir, {10}, false);
  // As if the container claimed 30 frames: the last pairs and a chunk past the end are zeros.
  Analysed a;
  a.pairs.assign(29, PairScores{-1, -1, -1, -1, -1});
  // Frames 15 to 19 can be decoded, so pairs 15 to 18 are measured and pairs 19 to 23 become
  // zeros. The second chunk has no readable frame at all and still writes pairs 25 to 28.
  analyzeChunk(15, 25, a.pairs, video, false, 1.0, a.isolated);
  analyzeChunk(25, 30, a.pairs, video, false, 1.0, a.isolated);
  for (int k = 15; k < 19; ++k) EXPECT_GT(a.pairs[k].similarity, 0.3f) << k;
  for (int k = 19; k < 29; ++k) {
    if (k == 24) continue;  // the border pair belongs to neither chunk
    EXPECT_EQ(a.pairs[k].similarity, 0.0f) << k;
    EXPECT_EQ(a.pairs[k].matchRatioEarlier, 0.0f) << k;
    EXPECT_EQ(a.pairs[k].histCorrelation, 0.0f) << k;
  }
}

// ---- The look-back over hand-made features ----------------------------------

// Twenty keypoints with random descriptors and one fixed histogram: two such
// frames are alike by exactly the share of descriptors they have in common
// (the rest lie far from every descriptor, so none of them matches).
SharedFeatures handMadeFrame(int sharedWithFirst) {
  // Built once and shared by all calls, so that rows copied into different frames are identical.
  static const cv::Mat firstDescriptors = [] {
    cv::Mat descriptors(20, 32, CV_8U);
    cv::RNG(7).fill(descriptors, cv::RNG::UNIFORM, 0, 256);
    return descriptors;
  }();
  static int variant = 0;
  FrameFeatures frame;
  frame.hist = cv::Mat::zeros(50, 60, CV_32F);
  frame.hist.at<float>(3, 4) = 1;
  frame.hist.at<float>(10, 20) = 0.5f;
  frame.keypoints.resize(20);
  frame.descriptors.create(20, 32, CV_8U);
  // A new seed on each call keeps the rows that are not shared different from frame to frame. The
  // shared rows are copied over this fill afterwards, so the order matters, and sharedWithFirst
  // has to stay within 0 to 20.
  cv::RNG(100 + ++variant).fill(frame.descriptors, cv::RNG::UNIFORM, 0, 256);
  for (int d = 0; d < sharedWithFirst; ++d) firstDescriptors.row(d).copyTo(frame.descriptors.row(d));
  return std::make_shared<const FrameFeatures>(frame);
}

struct LookBackCase {
  const char* what;
  float dropPair;      // similarity of the pair that may arm the look-back
  int sharedOnReturn;  // descriptors the next readable frame shares with the frame before the drop
  bool armed;  // by the drop
  bool flash;
};

class LookBack : public ::testing::TestWithParam<LookBackCase> {};

TEST_P(LookBack, ArmsBelowThreePercentAndReportsAReturnAboveFive) {
  const LookBackCase& row = GetParam();
  const SharedFeatures before = handMadeFrame(20);
  const SharedFeatures odd = handMadeFrame(0);
  const SharedFeatures after = handMadeFrame(row.sharedOnReturn);
  // Checks the hand-made frames themselves first: 2 shared descriptors of 20 must give exactly
  // 0.1, or the threshold rows below would test something else.
  ASSERT_EQ(frameSimilarity(*before, *after), row.sharedOnReturn / 20.0f);
  FlashLookBack lookBack;
  PairScores drop;
  drop.similarity = row.dropPair;
  EXPECT_FALSE(followFlash(lookBack, before, *odd, drop));
  EXPECT_EQ(lookBack.armed, row.armed);
  PairScores next;  // low as well, but the look-back's own pair is never tested for a drop
  EXPECT_EQ(followFlash(lookBack, odd, *after, next), row.flash);
  // An armed look-back is used up by the next pair whether or not it reports a flash. One that was
  // not armed treats that pair as an ordinary one, and its low similarity arms it now.
  EXPECT_EQ(lookBack.armed, !row.armed);
}

// The rows at the limits depend on float rounding: 0.03f is about 0.0299999993, just under the
// decimal, and 1 / 20.0f is about 0.0500000007, just over it. Changing a limit's type or its
// comparison can flip them.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, LookBack,
    ::testing::Values(LookBackCase{"a drop to 0.02 and a frame like the one before", 0.02f, 20, true, true},
                      LookBackCase{"a drop to the float nearest 0.03 arms", 0.03f, 20, true, true},
                      LookBackCase{"a drop to just above 0.03 does not", 0.030000001f, 20, false, false},
                      LookBackCase{"a drop to 0.04 does not", 0.04f, 20, false, false},
                      LookBackCase{"a return alike by 0.1 reports the flash", 0.0f, 2, true, true},
                      LookBackCase{"a return alike by the float nearest 0.05 reports it", 0.0f, 1, true, true},
                      LookBackCase{"a return with nothing in common does not", 0.0f, 0, true, false}),
    CaseName());

}  // namespace
