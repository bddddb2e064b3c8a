/*
 * Clusters a scene's keyframe signatures by colour and picks the member nearest each cluster's
 * centre. Work is done in sample numbers counted from 0, which become signature indices only at
 * the end.
 */
#include "scenes/scene_representatives.h"

#include <algorithm>

#include <opencv2/core.hpp>

namespace shotscene_internal {

namespace {

constexpr int kClusterIterations = 10;
constexpr double kClusterEpsilon = 1.0;
constexpr int kClusterAttempts = 3;
constexpr double kNoPickYet = 100000.0;

}  // namespace

std::array<int, kSceneKeyframes> chooseSceneKeyframes(
    const std::vector<KeyframeSignature>& signatures, int firstIndex, int lastIndex) {
  const int sampleCount = lastIndex - firstIndex + 1;
  cv::Mat samples(sampleCount, kSignatureLength, CV_32F);
  for (int r = 0; r < sampleCount; ++r) {
    const KeyframeSignature& signature = signatures[firstIndex + r];
    std::copy(signature.bins.begin(), signature.bins.end(), samples.ptr<float>(r));
  }
  cv::Mat labels;
  cv::Mat centers;
  // K-means needs at least as many samples as clusters. Each attempt stops after ten iterations or
  // once the centres move little enough, and the most compact of three attempts is kept.
  cv::kmeans(samples, kSceneKeyframes, labels,
             cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, kClusterIterations,
                              kClusterEpsilon),
             kClusterAttempts, cv::KMEANS_PP_CENTERS, centers);

  std::vector<double> distanceToCentre(sampleCount);
  for (int r = 0; r < sampleCount; ++r) {
    distanceToCentre[r] = cv::norm(samples.row(r), centers.row(labels.at<int>(r)), cv::NORM_L2);
  }
  std::array<int, kSceneKeyframes> picks{};
  for (int cluster = 0; cluster < kSceneKeyframes; ++cluster) {
    double best = kNoPickYet;
    // Stays 0 for a cluster without a member, so the first sample can be picked more than once.
    int pick = 0;
    for (int r = 0; r < sampleCount; ++r) {
      // Strictly nearer only: of equally near keyframes the earliest stays.
      if (labels.at<int>(r) == cluster && distanceToCentre[r] < best) {
        best = distanceToCentre[r];
        pick = r;
      }
    }
    picks[cluster] = pick;
  }
  // Cluster numbers follow no time order, so the picks are sorted to put the keyframes in table
  // order.
  std::sort(picks.begin(), picks.end());
  for (int& pick : picks) pick += firstIndex;
  return picks;
}

}  // namespace shotscene_internal
