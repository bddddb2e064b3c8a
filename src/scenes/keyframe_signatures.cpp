#include "scenes/keyframe_signatures.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <opencv2/imgproc.hpp>
#include "video/frame_positions.h"

namespace {

constexpr float kHueUpperBound = 180;
// Fully saturated or full-brightness pixels (255) fall outside every bin.
constexpr float kSaturationValueUpperBound = 255;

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

// Fixed-point HSV of 8-bit colour as cvtColor computes it: 12 fractional bits,
// hue in [0, 180), saturation and value in [0, 255].
constexpr int kHsvShift = 12;

struct HsvTables {
  std::uint8_t saturation[256][256];  // by value and spread (value minus the smallest channel)
  int saturationDivisor[256];
  int hueDivisor[256];
  std::uint8_t bin[3][256];  // level -> histogram bin; kSignatureBins for none
};

// Which bin calcHist gives each level, asked of calcHist itself.
std::uint8_t binOfLevel(int level, float upperBound) {
  const cv::Mat pixel(1, 1, CV_8UC1, cv::Scalar(level));
  const int histSize[] = {kSignatureBins};
  const float range[] = {0, upperBound};
  const float* ranges[] = {range};
  const int channel = 0;
  cv::Mat histogram;
  cv::calcHist(&pixel, 1, &channel, cv::Mat(), histogram, 1, histSize, ranges, true, false);
  for (int b = 0; b < kSignatureBins; ++b) {
    if (histogram.at<float>(b) > 0) return static_cast<std::uint8_t>(b);
  }
  return kSignatureBins;
}

const HsvTables& hsvTables() {
  static const HsvTables tables = [] {
    HsvTables t{};
    for (int i = 1; i < 256; ++i) {
      t.saturationDivisor[i] = cvRound((255 << kHsvShift) / (1. * i));
      t.hueDivisor[i] = cvRound((180 << kHsvShift) / (6. * i));
    }
    for (int v = 0; v < 256; ++v) {
      for (int diff = 0; diff <= v; ++diff) {
        t.saturation[v][diff] =
            static_cast<std::uint8_t>((diff * t.saturationDivisor[v] + (1 << (kHsvShift - 1))) >> kHsvShift);
      }
    }
    for (int level = 0; level < 256; ++level) {
      t.bin[0][level] = binOfLevel(level, kHueUpperBound);
      t.bin[1][level] = binOfLevel(level, kSaturationValueUpperBound);
      t.bin[2][level] = binOfLevel(level, kSaturationValueUpperBound);
    }
    return t;
  }();
  return tables;
}

}  // namespace

SignatureCounts frameSignatureCounts(const cv::Mat& bgrFrame) {
  SignatureCounts counts;
  if (bgrFrame.empty() || bgrFrame.type() != CV_8UC3) return counts;
  counts.readable = true;
  const HsvTables& t = hsvTables();
  constexpr int kRound = 1 << (kHsvShift - 1);
  // Counted per level first, binned after: one increment per pixel and channel.
  std::uint32_t levels[3][256] = {};
  for (int y = 0; y < bgrFrame.rows; ++y) {
    const std::uint8_t* pixel = bgrFrame.ptr<std::uint8_t>(y);
    for (int x = 0; x < bgrFrame.cols; ++x, pixel += 3) {
      const int b = pixel[0];
      const int g = pixel[1];
      const int r = pixel[2];
      const int v = std::max(std::max(b, g), r);
      const int diff = v - std::min(std::min(b, g), r);
      const int s = t.saturation[v][diff];
      // The largest channel decides the hue's sector, red first on ties.
      int h;
      if (v == r) {
        h = g - b;
      } else if (v == g) {
        h = b - r + 2 * diff;
      } else {
        h = r - g + 4 * diff;
      }
      h = (h * t.hueDivisor[diff] + kRound) >> kHsvShift;
      if (h < 0) h += 180;
      ++levels[0][h];
      ++levels[1][s];
      ++levels[2][v];
    }
  }
  for (int channel = 0; channel < 3; ++channel) {
    for (int level = 0; level < 256; ++level) {
      const int bin = t.bin[channel][level];
      if (bin < kSignatureBins) {
        counts.bins[channel * kSignatureBins + bin] += levels[channel][level];
      }
    }
  }
  return counts;
}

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

std::vector<KeyframeSignature> computeKeyframeSignatures(const std::string& videoPath,
                                                         const std::vector<ShotRow>& rows,
                                                         const KeptColours* kept, bool* videoOpened) {
  if (videoOpened) *videoOpened = true;
  // The keyframe number itself is the 0-based position looked up.
  std::vector<int> positions;
  for (const ShotRow& row : rows) {
    for (const float number : {row.keyframe1, row.keyframe2, row.keyframe3}) {
      const bool usable = std::isfinite(number) && number >= 0 && number < 2147483647.0f;
      positions.push_back(usable ? static_cast<int>(number) : -1);
    }
  }

  std::map<int, KeyframeSignature> signatureAt;
  for (int position : positions) signatureAt[position] = KeyframeSignature{};
  std::vector<int> toRead;
  for (auto& entry : signatureAt) {
    const int position = entry.first;
    if (!kept) {
      toRead.push_back(position);
      continue;
    }
    const bool readable = position >= 0 && position < static_cast<int>(kept->readable.size()) &&
                          kept->readable[position];
    if (!readable) continue;
    auto counts = kept->counts.find(position);
    if (counts != kept->counts.end()) {
      entry.second = signatureFromCounts(counts->second);
    } else {
      toRead.push_back(position);
    }
  }
  if (!toRead.empty()) {
    const bool opened = forEachFrameAt(videoPath, toRead, [&](int position, const cv::Mat& frame) {
      signatureAt.at(position) = frameSignature(frame);
    });
    if (videoOpened) *videoOpened = opened;
  }

  std::vector<KeyframeSignature> signatures;
  signatures.reserve(positions.size());
  for (int position : positions) signatures.push_back(signatureAt.at(position));
  return signatures;
}
