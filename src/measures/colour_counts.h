#pragma once
// One decoded 8-bit BGR frame -> the pixel counts of its three 48-bin colour
// histograms: hue over [0, 180), saturation and value over [0, 255), the
// levels being those of cv::cvtColor(COLOR_BGR2HSV) and the bins those of
// cv::calcHist, bit for bit. What a frame keeps of its colours until it is
// known whether it is a keyframe.
#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

constexpr int kSignatureBins = 48;                    // per channel
constexpr int kSignatureLength = 3 * kSignatureBins;  // hue, saturation, value

// Saturation and value of 255 lie outside every bin and are not counted.
struct SignatureCounts {
  bool readable = false;  // a frame with pixels was counted
  std::array<std::uint32_t, kSignatureLength> bins{};
};

SignatureCounts frameSignatureCounts(const cv::Mat& bgrFrame);

// The ways of counting: the plain loop, and the vector ones the CPU may
// offer, all giving the same counts. frameSignatureCounts takes the fastest offered.
enum class ColourKernel { kPlain, kAvx2, kAvx512 };
std::vector<ColourKernel> offeredColourKernels();
const char* colourKernelName(ColourKernel kernel);
SignatureCounts frameSignatureCounts(const cv::Mat& bgrFrame, ColourKernel kernel);
