#pragma once
// One decoded 8-bit BGR frame -> the pixel counts of its three 48-bin colour
// histograms: hue over [0, 180), saturation and value over [0, 255), the
// levels being those of cv::cvtColor(COLOR_BGR2HSV) and the bins those of
// cv::calcHist, bit for bit. What a frame keeps of its colours until it is
// known whether it is a keyframe.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace shotscene_internal {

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

// One 8-bit BGR frame -> the frame measure's hue-saturation histogram: 50 x
// 60 pixel counts (CV_32F) as cv::calcHist counts the hue of
// cv::cvtColor(COLOR_BGR2HSV) over [0, 256) in 50 bins and its saturation
// over [0, 180) in 60, bit for bit (only hue bins 0..34 fill; saturation of
// 180 or more is not counted). Empty for a frame that is not 8-bit BGR.
cv::Mat hueSaturationCounts(const cv::Mat& bgrFrame);
cv::Mat hueSaturationCounts(const cv::Mat& bgrFrame, ColourKernel kernel);
// The same histogram made by the calls it stands for, cvtColor to HSV and
// calcHist: what every way of counting is held to, slower by far.
cv::Mat hueSaturationByCalcHist(const cv::Mat& bgrFrame);

// The same counts from a frame handed over in bands of rows, top to bottom,
// each counted while it is in cache: however the frame is cut, the counts
// are those of the whole frame. One counter per thread, for one frame at a
// time.
class SignatureCounter {
 public:
  SignatureCounter();  // the fastest kernel offered
  explicit SignatureCounter(ColourKernel kernel);
  ~SignatureCounter();
  SignatureCounter(const SignatureCounter&) = delete;
  SignatureCounter& operator=(const SignatureCounter&) = delete;

  void start();
  // The next rows of the frame: 8-bit BGR, all of the frame's width.
  void addRows(const cv::Mat& bgrRows);
  // The counts of every row added since start; not readable without a pixel.
  SignatureCounts counts() const;

 private:
  struct Tally;
  ColourKernel kernel_;
  std::unique_ptr<Tally> tally_;
};

}  // namespace shotscene_internal
