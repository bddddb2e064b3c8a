#pragma once
// Shot table + video -> one colour signature per shot keyframe, three per
// shot in table order (shot s owns entries 3s, 3s + 1, 3s + 2).
#include <array>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

constexpr int kSignatureBins = 48;                 // per channel
constexpr int kSignatureLength = 3 * kSignatureBins;  // hue, saturation, value

// 48 hue bins over [0, 180), then 48 saturation and 48 value bins over
// [0, 255); each channel sums to 1, or is all zero when no pixel counted.
struct KeyframeSignature {
  std::array<float, kSignatureLength> bins{};
};

// The signature of one decoded 8-bit BGR frame.
KeyframeSignature frameSignature(const cv::Mat& bgrFrame);

// Reads "<base>_shots.txt" as a stream of numbers and takes the last three of
// every five as keyframe numbers; each is looked up at that 0-based position.
// An unreadable frame (or video) gives a zero signature; a missing table an
// empty result.
std::vector<KeyframeSignature> computeKeyframeSignatures(const std::string& videoPath);
