/*
 * Turns shot keyframe numbers into colour signatures, taking kept pixel counts where there are
 * some and decoding frames otherwise. Positions are first gathered into a sorted map, so a frame
 * shared by several keyframes is handled once. The map is then expanded back into table order,
 * three entries per row. Both sources end in the same per-channel scaling, so signatures from
 * counts and from frames can be compared with each other.
 */
#include "scenes/keyframe_signatures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <opencv2/imgproc.hpp>

namespace shotscene_internal {

namespace {

// OpenCV stores 8-bit hue as 0 to 179, so unlike the bound below this one leaves no pixel out.
constexpr float kHueUpperBound = 180;
// Fully saturated or full-brightness pixels (255) fall outside every bin.
constexpr float kSaturationValueUpperBound = 255;

// One channel of the HSV image, counted in place (no per-channel copy).
void channelHistogram(const cv::Mat& hsv, int channel, float upperBound, float* bins) {
  const int histSize[] = {kSignatureBins};
  const float range[] = {0, upperBound};
  const float* ranges[] = {range};
  cv::Mat histogram;
  // The two flags ask for uniform bins and a cleared histogram, so nothing carries over from
  // another channel.
  cv::calcHist(&hsv, 1, &channel, cv::Mat(), histogram, 1, histSize, ranges, true, false);
  // An empty histogram has an L1 norm of 0 and is left all zero.
  cv::normalize(histogram, histogram, 1.0, 0.0, cv::NORM_L1);
  for (int b = 0; b < kSignatureBins; ++b) bins[b] = histogram.at<float>(b);
}

}  // namespace

// The counts lie channel after channel, so bin b of channel c is read and written at c *
// kSignatureBins + b. Unreadable counts give the all-zero signature an empty frame gives.
KeyframeSignature signatureFromCounts(const SignatureCounts& counts) {
  KeyframeSignature signature;
  if (!counts.readable) return signature;
  for (int channel = 0; channel < 3; ++channel) {
    cv::Mat histogram(kSignatureBins, 1, CV_32F);
    for (int b = 0; b < kSignatureBins; ++b) {
      histogram.at<float>(b) = static_cast<float>(counts.bins[channel * kSignatureBins + b]);
    }
    // Scaled exactly as the histogram of the whole frame is.
    cv::normalize(histogram, histogram, 1.0, 0.0, cv::NORM_L1);
    for (int b = 0; b < kSignatureBins; ++b) {
      signature.bins[channel * kSignatureBins + b] = histogram.at<float>(b);
    }
  }
  return signature;
}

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

std::vector<int> keyframeSignaturePositions(const std::vector<ShotRow>& rows) {
  std::vector<int> positions;
  for (const ShotRow& row : rows) {
    for (const float number : {row.keyframe1, row.keyframe2, row.keyframe3}) {
      // As a float the limit rounds up to 2147483648, so the strict comparison keeps the cast to
      // int within range; NaN and infinities fail the first test.
      const bool usable = std::isfinite(number) && number >= 0 && number < 2147483647.0f;
      positions.push_back(usable ? sceneKeyframePosition(static_cast<int>(number)) : -1);
    }
  }
  return positions;
}

std::vector<KeyframeSignature> computeKeyframeSignatures(const AnalysedVideo& video,
                                                         const std::vector<ShotRow>& rows,
                                                         const KeptColours* kept, VideoStanding* standing,
                                                         RunProgress* progress, const RunStop* stop) {
  if (standing) *standing = VideoStanding::same;
  const std::vector<int> positions = keyframeSignaturePositions(rows);

  // Every position starts with a zero signature, which is what remains for frames that are never
  // read.
  std::map<int, KeyframeSignature> signatureAt;
  for (int position : positions) signatureAt[position] = KeyframeSignature{};
  std::vector<int> toRead;
  // The map iterates in increasing position, so toRead comes out sorted and without duplicates, as
  // one forward pass needs.
  for (auto& entry : signatureAt) {
    const int position = entry.first;
    if (!kept) {
      toRead.push_back(position);
      continue;
    }
    const bool readable = position >= 0 && position < static_cast<int>(kept->readableFrames.size()) &&
                          kept->readableFrames[position];
    // Position -1 ends here too when colours were kept, and keeps its zero signature.
    if (!readable) continue;
    auto counts = kept->counts.find(position);
    if (counts != kept->counts.end()) {
      entry.second = signatureFromCounts(counts->second);
    } else {
      toRead.push_back(position);
    }
  }
  if (!toRead.empty()) {
    // Only a decode that kept colours can have missed some: without it every keyframe is read here.
    if (kept) noteFramesReadAgain(progress, static_cast<long>(toRead.size()));
    // Results go straight into the map by position; if a stop ends the reading early, the
    // positions not reached stay zero.
    const VideoStanding read = readAnalysedFrames(video, toRead, [&](int position, const cv::Mat& frame) {
      signatureAt.at(position) = frameSignature(frame);
    }, [stop] { return stopAsked(stop); });
    if (standing) *standing = read;
  }

  std::vector<KeyframeSignature> signatures;
  signatures.reserve(positions.size());
  // Looking up by the original list restores table order and repeats the signature of a shared
  // position.
  for (int position : positions) signatures.push_back(signatureAt.at(position));
  return signatures;
}

}  // namespace shotscene_internal
