/*
 * Checks how alike two frames are judged to be, from the features taken from a picture to the
 * final score. computeFrameFeatures yields a hue and saturation histogram with ORB keypoints and
 * descriptors; histogramTerms and matchRatios compare two such sets, and frameSimilarity gives one
 * number. Tests on whole pictures go through features(), while the match tests build descriptors
 * with known bit distances, so that their ratios can be worked out by hand. Argument order
 * matters: matchRatios returns the earlier frame's ratio first and the later one's second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "shots/frame_similarity.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

FrameFeatures features(const cv::Mat& frame) {
  cv::Ptr<cv::ORB> detector = createFrameDetector();
  return computeFrameFeatures(frame, false, 1.0, 1.0, *detector);
}

// A descriptor row of 32 bytes whose first `bits` bits are set.
cv::Mat rowWithBits(int bits) {
  cv::Mat row = cv::Mat::zeros(1, 32, CV_8U);
  // Bit b sits in byte b / 8, so 10 bits fill byte 0 and the two lowest bits of byte 1. The
  // Hamming distance between two such rows is the difference of their bit counts; more than 256
  // bits would write past the row.
  for (int b = 0; b < bits; ++b) row.at<uchar>(0, b / 8) |= static_cast<uchar>(1u << (b % 8));
  return row;
}

// The keypoints are default ones, there only for their number, which the ratios are divided by; no
// histogram is filled in, so the result suits matchRatios alone.
FrameFeatures descriptorsOnly(const std::vector<cv::Mat>& rows) {
  FrameFeatures f;
  for (const cv::Mat& row : rows) f.descriptors.push_back(row);
  f.keypoints.resize(rows.size());
  return f;
}

TEST(FrameSimilarity, IdenticalTexturedFramesAreFullySimilar) {
  const cv::Mat frame = texturedFrame(352, 288, 3);
  const FrameFeatures a = features(frame);
  const FrameFeatures b = features(frame.clone());
  // A match needs a nearest descriptor and a runner-up, so with fewer than two keypoints the
  // ratios below would be 0 even for equal frames.
  ASSERT_GE(a.keypoints.size(), 2u);
  const auto hist = histogramTerms(a, b);
  const auto match = matchRatios(a, b, kMatchRatio);
  EXPECT_FLOAT_EQ(hist.first, 1.0f);
  EXPECT_FLOAT_EQ(hist.second, 1.0f);
  EXPECT_EQ(match.first, 1.0f);
  EXPECT_EQ(match.second, 1.0f);
  EXPECT_FLOAT_EQ(frameSimilarity(a, b), 1.0f);
}

TEST(FrameSimilarity, DistinctPicturesAreDissimilar) {
  EXPECT_LT(frameSimilarity(features(texturedFrame(352, 288, 1)), features(texturedFrame(352, 288, 2))),
            0.03f);
}

TEST(FrameSimilarity, FrameWithoutKeypointsIsSimilarToNothing) {
  const FrameFeatures black = features(flatFrame(320, 240, cv::Scalar(0, 0, 0)));
  EXPECT_TRUE(black.keypoints.empty());
  EXPECT_TRUE(black.descriptors.empty());
  const FrameFeatures textured = features(texturedFrame(320, 240, 5));
  // Even a frame compared with itself scores 0 here: equal histograms do not make up for missing
  // matches.
  EXPECT_EQ(frameSimilarity(black, black), 0.0f);
  EXPECT_EQ(matchRatios(black, textured, kMatchRatio), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(matchRatios(textured, black, kMatchRatio), std::make_pair(0.0f, 0.0f));
}

struct TinyCase {
  const char* what;
  int width;
  int height;
  cv::Size analysed;  // the grey picture the keypoints are looked for on
};

class TinyPicture : public ::testing::TestWithParam<TinyCase> {};

// The detector's pyramid refuses a side of one pixel: such a picture has no
// keypoints, and its histogram is measured as any other.
TEST_P(TinyPicture, IsMeasuredWithoutKeypoints) {
  const TinyCase& row = GetParam();
  const cv::Mat frame = texturedFrame(row.width, row.height, 4);
  cv::Ptr<cv::ORB> detector = createFrameDetector();
  const double scale = analysisScale(row.width);
  cv::Mat grey;
  const FrameFeatures f = computeFrameFeatures(frame, analysedReduced(row.width), scale, scale, *detector, &grey);
  // For 4000 by 3, the reduction to 512 columns is a factor of 0.128, which leaves 0.384 of a row;
  // the height must still come out as 1.
  EXPECT_EQ(grey.size(), row.analysed);
  EXPECT_TRUE(f.keypoints.empty());
  EXPECT_TRUE(f.descriptors.empty());
  // cv::Size is width first: 60 saturation columns by 50 hue rows.
  EXPECT_EQ(f.hist.size(), cv::Size(60, 50));
  EXPECT_EQ(frameSimilarity(f, f), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TinyPicture,
                         ::testing::Values(TinyCase{"1 by 1", 1, 1, {1, 1}}, TinyCase{"1 by 2", 1, 2, {1, 2}},
                                           TinyCase{"2 by 1", 2, 1, {2, 1}}, TinyCase{"1 by 100", 1, 100, {1, 100}},
                                           TinyCase{"100 by 1", 100, 1, {100, 1}},
                                           TinyCase{"4000 by 1 reduced to 512 by 1", 4000, 1, {512, 1}},
                                           TinyCase{"4000 by 3 reduced to one row, not none", 4000, 3, {512, 1}}),
                         CaseName());

TEST(FrameFeaturesHistogram, UsesTheWideHueAndNarrowSaturationRanges) {
  // One flat colour fills one bin: hue over [0, 256) in 50 bins, saturation over [0, 180) in 60.
  cv::Mat hsv(16, 16, CV_8UC3, cv::Scalar(100, 150, 200));
  cv::Mat bgr;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
  cv::Mat roundTrip;
  // Converting back gives the colour the 8-bit picture really holds after rounding, so the
  // expected bin does not depend on the HSV values surviving exactly.
  cv::cvtColor(bgr, roundTrip, cv::COLOR_BGR2HSV);
  const cv::Vec3b colour = roundTrip.at<cv::Vec3b>(0, 0);
  const FrameFeatures f = features(bgr);
  ASSERT_EQ(f.hist.rows, 50);
  ASSERT_EQ(f.hist.cols, 60);
  // Hue 100 and saturation 150 fall in row 100 * 50 / 256 = 19 and column 150 * 60 / 180 = 50. The
  // bin holds 1, not the 256 pixels counted, so the histogram is scaled.
  EXPECT_EQ(f.hist.at<float>(colour[0] * 50 / 256, colour[1] * 60 / 180), 1.0f);
  EXPECT_EQ(cv::countNonZero(f.hist), 1);

  // Saturation of 180 or more lies outside the histogram.
  const FrameFeatures saturated = features(flatFrame(16, 16, cv::Scalar(0, 0, 255)));
  EXPECT_EQ(cv::countNonZero(saturated.hist), 0);
}

struct RatioCase {
  const char* what;
  int nearestBits;
  int secondBits;
  bool good;
};

class RatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(RatioTest, KeepsAMatchClearlyBetterThanTheRunnerUp) {
  const RatioCase& c = GetParam();
  const FrameFeatures earlier = descriptorsOnly({rowWithBits(0)});
  // The earlier row is all zeros, so each later row's distance from it is simply its bit count.
  const FrameFeatures later = descriptorsOnly({rowWithBits(c.nearestBits), rowWithBits(c.secondBits)});
  const auto ratios = matchRatios(earlier, later, kMatchRatio);
  EXPECT_EQ(ratios.first, c.good ? 1.0f : 0.0f);
  // One good match is the whole of the single earlier keypoint but half of the two later ones.
  EXPECT_EQ(ratios.second, c.good ? 0.5f : 0.0f);
}

// The limit lies between 40 / 50 = 0.8, still good, and 41 / 50 = 0.82. The 0 against 0 case
// requires the comparison to admit equality.
INSTANTIATE_TEST_SUITE_P(Distances, RatioTest,
                         ::testing::Values(RatioCase{"40 against 50 is good", 40, 50, true},
                                           RatioCase{"41 against 50 is not", 41, 50, false},
                                           RatioCase{"0 against 0 is good", 0, 0, true},
                                           RatioCase{"10 against 100 is good", 10, 100, true}),
                         CaseName());

// The later row is an exact copy of an earlier one, yet without a runner-up to compare with it
// does not count.
TEST(MatchRatios, ALaterFrameWithOneKeypointGivesNoMatch) {
  const FrameFeatures earlier = descriptorsOnly({rowWithBits(0), rowWithBits(3)});
  const FrameFeatures later = descriptorsOnly({rowWithBits(0)});
  EXPECT_EQ(matchRatios(earlier, later, kMatchRatio), std::make_pair(0.0f, 0.0f));
}

TEST(MatchRatios, ARatioAboveOneCountsAsNone) {
  // 400 earlier keypoints, 300 of them copies of the 200 later ones: 300 good
  // matches give 0.75 for the earlier frame and 1.5 -> 0 for the later one.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  auto randomRow = [&] {
    cv::Mat row(1, 32, CV_8U);
    for (int b = 0; b < 32; ++b) row.at<uchar>(0, b) = static_cast<uchar>(byte(random));
    return row;
  };
  std::vector<cv::Mat> laterRows;
  for (int i = 0; i < 200; ++i) laterRows.push_back(randomRow());
  std::vector<cv::Mat> earlierRows;
  // The index wraps at 200, so the first 100 later rows are copied twice and the rest once;
  // several earlier keypoints may match the same later one, and each match counts.
  for (int i = 0; i < 300; ++i) earlierRows.push_back(laterRows[i % 200].clone());
  // Random rows differ from every later row in about 128 of 256 bits, so nearest and runner-up are
  // nearly level and the match is dropped.
  for (int i = 0; i < 100; ++i) earlierRows.push_back(randomRow());
  const auto ratios = matchRatios(descriptorsOnly(earlierRows), descriptorsOnly(laterRows), kMatchRatio);
  EXPECT_FLOAT_EQ(ratios.first, 0.75f);
  EXPECT_EQ(ratios.second, 0.0f);
}

TEST(CombinedSimilarity, AntiCorrelatedHistogramsStillCount) {
  const float h = 0.35f;
  // The histogram terms average (-0.8 + 0.1) / 2 = -0.35, and the expected score is the cube of
  // its magnitude, about 0.043: the sign is dropped.
  EXPECT_FLOAT_EQ(combinedSimilarity(-0.8f, 0.1f, 1.0f, 1.0f), h * h * h);
  // With both histogram terms at 1, the score is the mean of the match ratios, (0.5 + 0.25) / 2.
  EXPECT_FLOAT_EQ(combinedSimilarity(1.0f, 1.0f, 0.5f, 0.25f), 0.375f);
}

}  // namespace
