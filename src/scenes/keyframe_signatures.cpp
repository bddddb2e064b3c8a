#include "scenes/keyframe_signatures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include <opencv2/imgproc.hpp>
#include "output/frame_positions.h"
#include "output/result_names.h"

namespace {

constexpr float kHueUpperBound = 180;
// Fully saturated or full-brightness pixels (255) fall outside every bin.
constexpr float kSaturationValueUpperBound = 255;
constexpr int kNumbersPerShotRow = 5;

// One channel of the HSV image, counted in place (no per-channel copy).
void channelHistogram(const cv::Mat& hsv, int channel, float upperBound, float* bins) {
  const int histSize[] = {kSignatureBins};
  const float range[] = {0, upperBound};
  const float* ranges[] = {range};
  cv::Mat histogram;
  cv::calcHist(&hsv, 1, &channel, cv::Mat(), histogram, 1, histSize, ranges, true, false);
  // An empty histogram has an L1 norm of 0 and is left all zero.
  cv::normalize(histogram, histogram, 1.0, 0.0, cv::NORM_L1);
  for (int b = 0; b < kSignatureBins; ++b) bins[b] = histogram.at<float>(b);
}

// Keyframe columns are the third, fourth and fifth number of every row.
bool isKeyframeNumber(long numberCount) {
  const long column = numberCount % kNumbersPerShotRow;
  return column == 3 || column == 4 || column == 0;
}

}  // namespace

KeyframeSignature frameSignature(const cv::Mat& bgrFrame) {
  KeyframeSignature signature;
  if (bgrFrame.empty()) return signature;
  cv::Mat hsv;
  cv::cvtColor(bgrFrame, hsv, cv::COLOR_BGR2HSV);
  channelHistogram(hsv, 0, kHueUpperBound, signature.bins.data());
  channelHistogram(hsv, 1, kSaturationValueUpperBound, signature.bins.data() + kSignatureBins);
  channelHistogram(hsv, 2, kSaturationValueUpperBound, signature.bins.data() + 2 * kSignatureBins);
  return signature;
}

std::vector<KeyframeSignature> computeKeyframeSignatures(const std::string& videoPath) {
  // The keyframe number itself is the 0-based position looked up.
  std::vector<int> positions;
  std::ifstream shotTable(resultName(videoPath, "_shots.txt"));
  float number = 0;
  for (long count = 1; shotTable >> number; ++count) {
    if (!isKeyframeNumber(count)) continue;
    const bool usable = std::isfinite(number) && number >= 0 && number < 2147483647.0f;
    positions.push_back(usable ? static_cast<int>(number) : -1);
  }

  std::map<int, KeyframeSignature> signatureAt;
  for (int position : positions) signatureAt[position] = KeyframeSignature{};
  forEachFrameAt(videoPath, positions, [&](int position, const cv::Mat& frame) {
    signatureAt.at(position) = frameSignature(frame);
  });

  std::vector<KeyframeSignature> signatures;
  signatures.reserve(positions.size());
  for (int position : positions) signatures.push_back(signatureAt.at(position));
  return signatures;
}
