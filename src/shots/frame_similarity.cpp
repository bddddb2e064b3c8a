#include "shots/frame_similarity.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "measures/colour_counts.h"
#include "measures/two_nearest_matches.h"

namespace shotscene_internal {

namespace {

constexpr double kAnalysisWidthLimit = 600;
constexpr double kAnalysisWidth = 512;

// The detector sizes each pyramid level as it does, rounding the picture's
// sides divided by the level's scale; it refuses a picture when a level
// rounds to no pixel.
bool pyramidFits(const cv::ORB& detector, cv::Size picture) {
  for (int level = 0; level < detector.getNLevels(); ++level) {
    const float scale =
        static_cast<float>(std::pow(detector.getScaleFactor(), double(level - detector.getFirstLevel())));
    if (cvRound(picture.width / scale) < 1 || cvRound(picture.height / scale) < 1) return false;
  }
  return true;
}

}  // namespace

bool analysedReduced(double frameWidth) { return frameWidth > kAnalysisWidthLimit; }

FrameReduction analysisReduction(double frameWidth) {
  return {analysedReduced(frameWidth), analysisScale(frameWidth)};
}

double analysisScale(double frameWidth) {
  return analysedReduced(frameWidth) ? kAnalysisWidth / frameWidth : 1.0;
}

cv::Size reducedSize(cv::Size frame, double horizontalFactor, double verticalFactor) {
  return {std::max(1, cv::saturate_cast<int>(frame.width * horizontalFactor)),
          std::max(1, cv::saturate_cast<int>(frame.height * verticalFactor))};
}

ReductionArguments reductionArguments(cv::Size frame, double horizontalFactor, double verticalFactor) {
  const cv::Size rounded(cv::saturate_cast<int>(frame.width * horizontalFactor),
                         cv::saturate_cast<int>(frame.height * verticalFactor));
  if (!rounded.empty()) return {cv::Size(0, 0), horizontalFactor, verticalFactor};
  // Given the size, resize takes the factors from the sizes.
  return {reducedSize(frame, horizontalFactor, verticalFactor), 0, 0};
}

void reduceFrame(const cv::Mat& frame, cv::Mat& reduced, double horizontalFactor, double verticalFactor) {
  const ReductionArguments arguments = reductionArguments(frame.size(), horizontalFactor, verticalFactor);
  cv::resize(frame, reduced, arguments.size, arguments.fx, arguments.fy, cv::INTER_LINEAR);
}

cv::Ptr<cv::ORB> createFrameDetector() {
  return cv::ORB::create(400, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31);
}

FrameFeatures computeFrameFeatures(const cv::Mat& frame, bool downscale, double horizontalFactor,
                                   double verticalFactor, cv::ORB& detector, cv::Mat* grey) {
  cv::Mat image = frame;
  if (downscale) reduceFrame(frame, image, horizontalFactor, verticalFactor);

  FrameFeatures features;
  // The hue range is wider than 8-bit hue (0..179) and the saturation range
  // narrower than 0..255: only hue bins 0..34 fill, and pixels with
  // saturation of 180 or more are not counted. The measure was tuned so.
  // Counted as calcHist counts the HSV image, without making the image.
  features.hist = hueSaturationCounts(image);
  cv::normalize(features.hist, features.hist, 0, 1, cv::NORM_MINMAX, -1, cv::Mat());

  // RGB on a BGR frame: red and blue weights trade places, as the measure expects.
  cv::Mat gray;
  cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY);
  if (pyramidFits(detector, gray.size())) {
    detector.detectAndCompute(gray, cv::noArray(), features.keypoints, features.descriptors, false);
  }
  if (grey) *grey = gray;
  return features;
}

std::pair<float, float> histogramTerms(const FrameFeatures& earlier, const FrameFeatures& later) {
  const double correlation = cv::compareHist(earlier.hist, later.hist, cv::HISTCMP_CORREL);
  const double bhattacharyya = cv::compareHist(earlier.hist, later.hist, cv::HISTCMP_BHATTACHARYYA);
  return {static_cast<float>(correlation), static_cast<float>(1 - bhattacharyya)};
}

namespace {

float keypointRatio(int goodMatches, std::size_t keypointCount) {
  const float ratio = keypointCount == 0
                          ? static_cast<float>(goodMatches)
                          : static_cast<float>(goodMatches) / static_cast<float>(keypointCount);
  // Several queries may pick the same training descriptor; a ratio above 1
  // says nothing about likeness and counts as none.
  return ratio > 1 ? 0.0f : ratio;
}

}  // namespace

std::pair<float, float> matchRatios(const FrameFeatures& earlier, const FrameFeatures& later, float ratio) {
  if (earlier.descriptors.cols != later.descriptors.cols) return {0.0f, 0.0f};

  int goodMatches = 0;
  if (!earlier.descriptors.empty() && !later.descriptors.empty()) {
    for (const TwoNearest& pair : twoNearestMatches(earlier.descriptors, later.descriptors)) {
      if (pair.count == 2 && pair.match[0].distance <= ratio * pair.match[1].distance) ++goodMatches;
    }
  }
  return {keypointRatio(goodMatches, earlier.keypoints.size()),
          keypointRatio(goodMatches, later.keypoints.size())};
}

float combinedSimilarity(float histCorrelation, float histBhattSimilarity, float matchRatioEarlier,
                         float matchRatioLater) {
  // The absolute value keeps strongly anti-correlated histograms positive.
  const float h = std::fabs((histCorrelation + histBhattSimilarity) / 2.0f);
  const float matchTerm = (matchRatioEarlier + matchRatioLater) / 2.0f;
  return matchTerm * (h * h * h);
}

float frameSimilarity(const FrameFeatures& earlier, const FrameFeatures& later) {
  const std::pair<float, float> hist = histogramTerms(earlier, later);
  const std::pair<float, float> match = matchRatios(earlier, later, kMatchRatio);
  return combinedSimilarity(hist.first, hist.second, match.first, match.second);
}

PairScores measurePair(const FrameFeatures& earlier, const FrameFeatures& later) {
  const std::pair<float, float> hist = histogramTerms(earlier, later);
  const std::pair<float, float> match = matchRatios(earlier, later, kMatchRatio);
  return {hist.first, hist.second, match.first, match.second,
          combinedSimilarity(hist.first, hist.second, match.first, match.second)};
}

}  // namespace shotscene_internal
