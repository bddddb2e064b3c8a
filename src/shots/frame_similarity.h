#pragma once
// One frame -> features (hue-saturation histogram, ORB keypoints);
// two features -> histogram terms, match ratios, one similarity in [0, 1]
// and the five scores of their pair. Knows nothing of where frames come from.
#include <memory>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "records/pair_scores.h"

namespace shotscene_internal {

struct FrameFeatures {
  cv::Mat hist;                        // 50 x 60 hue-saturation bins (hueSaturationCounts), min-max scaled to [0, 1]
  std::vector<cv::KeyPoint> keypoints;  // at most 400
  cv::Mat descriptors;                 // one 32-byte row per keypoint; empty without keypoints
};

constexpr float kMatchRatio = 0.8f;

// Frames wider than 600 pixels are analysed reduced to 512 pixels wide, the
// height scaled alike; narrower ones at their own size (factor 1).
bool analysedReduced(double frameWidth);
double analysisScale(double frameWidth);

// That reduction of one video's frames, as every stage takes it: the pair
// measure holds the factor as a double, the transition check as a float.
struct FrameReduction {
  bool reduced = false;
  double scale = 1.0;
  float checkScale() const { return static_cast<float>(scale); }
};
FrameReduction analysisReduction(double frameWidth);

// The size resize gives a frame for the two factors, each side rounded to
// the nearest pixel, but never less than one: a frame far wider than tall
// keeps one row.
cv::Size reducedSize(cv::Size frame, double horizontalFactor, double verticalFactor);

// What reduceFrame hands resize: the two factors, or, where a side would
// round to nothing, which resize refuses, the size (factors 0).
struct ReductionArguments {
  cv::Size size;
  double fx = 0;
  double fy = 0;
};
ReductionArguments reductionArguments(cv::Size frame, double horizontalFactor, double verticalFactor);

// The frame resized by the two factors (bilinear), to reducedSize.
void reduceFrame(const cv::Mat& frame, cv::Mat& reduced, double horizontalFactor, double verticalFactor);

// The detector every frame-analysing task creates for itself.
cv::Ptr<cv::ORB> createFrameDetector();

// frame: 8-bit BGR as decoded. With downscale set, resized by the two factors
// first. A picture too small for every level of the detector's pyramid (a
// side of one pixel) has no keypoints.
// grey, when given, receives the grey image the keypoints were found on.
FrameFeatures computeFrameFeatures(const cv::Mat& frame, bool downscale, double horizontalFactor,
                                   double verticalFactor, cv::ORB& detector,
                                   cv::Mat* grey = nullptr);

// (histCorrelation, histBhattSimilarity).
std::pair<float, float> histogramTerms(const FrameFeatures& earlier, const FrameFeatures& later);

// (matchRatioEarlier, matchRatioLater); the earlier frame is the query side.
// The two nearest neighbours come from twoNearestMatches, whose lists are
// knnMatch's exactly.
std::pair<float, float> matchRatios(const FrameFeatures& earlier, const FrameFeatures& later, float ratio);

// ((r1 + r2) / 2) * |(c + b) / 2|^3 from the four terms above.
float combinedSimilarity(float histCorrelation, float histBhattSimilarity, float matchRatioEarlier,
                         float matchRatioLater);

float frameSimilarity(const FrameFeatures& earlier, const FrameFeatures& later);

// The five scores of one pair of frames.
PairScores measurePair(const FrameFeatures& earlier, const FrameFeatures& later);

// Features are shared between the stages that keep them, never changed, so
// keeping them costs no copy.
using SharedFeatures = std::shared_ptr<const FrameFeatures>;

}  // namespace shotscene_internal
