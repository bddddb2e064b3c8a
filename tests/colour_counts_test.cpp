/*
 * Holds the colour counting kernels to OpenCV's own result: a frame is converted with cvtColor,
 * counted with calcHist, and the kernel's bins must match exactly, without tolerance. The inputs
 * go from all 8-bit colours through decoded video, windows and bands of rows to tiny, uniform and
 * unreadable frames. Tests are instantiated for all three kernels and skip those this CPU does not
 * offer. The last test therefore compares the offered list with the CPU's features, so that a
 * kernel wrongly left out fails there instead of merely being skipped.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "measures/colour_count_kernels.h"
#include "measures/colour_counts.h"
#include "support/test_support.h"

using namespace shotscene_internal;

// Failures name the kernel, not its bytes.
namespace shotscene_internal {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// ColourKernel; in the unnamed namespace below it would not be found.
void PrintTo(ColourKernel kernel, std::ostream* out) { *out << colourKernelName(kernel); }
}  // namespace shotscene_internal

namespace {

using Counts = std::array<std::uint32_t, kSignatureLength>;

// Lists the kernels whether or not the CPU has them, so the test names are the same on every
// machine and a missing kernel shows up as skipped.
const std::vector<ColourKernel> kEveryKernel = {ColourKernel::kPlain, ColourKernel::kAvx2, ColourKernel::kAvx512};

bool isOffered(ColourKernel kernel) {
  for (ColourKernel offered : offeredColourKernels()) {
    if (offered == kernel) return true;
  }
  return false;
}

// The bins as the histograms define them: 48 over [0, 180) for hue and over
// [0, 255) for saturation and value; 48 stands for no bin.
int hueBin(int level) { return level < 180 ? level * 48 / 180 : 48; }
// Integer division rounds down: level 254 gives 12192 / 255, bin 47, and level 255 falls outside
// the half-open range and gets 48.
int saturationValueBin(int level) { return level < 255 ? level * 48 / 255 : 48; }

// The counts of converting the frame with cvtColor and counting each channel with calcHist.
Counts convertedAndCounted(const cv::Mat& bgr) {
  cv::Mat hsv;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  Counts counts{};
  for (int channel = 0; channel < 3; ++channel) {
    const int histSize[] = {kSignatureBins};
    // calcHist leaves out the upper bound, so a saturation or value of 255 is counted nowhere and
    // a channel's bins may add up to less than the number of pixels.
    const float range[] = {0, channel == 0 ? 180.0f : 255.0f};
    const float* ranges[] = {range};
    cv::Mat histogram;
    cv::calcHist(&hsv, 1, &channel, cv::Mat(), histogram, 1, histSize, ranges, true, false);
    for (int b = 0; b < kSignatureBins; ++b) {
      // The three channels lie one after the other: hue, saturation, value. calcHist returns
      // floats, which hold whole numbers exactly up to 16777216, just the number of pixels in the
      // largest image used here, so the cast loses nothing.
      counts[channel * kSignatureBins + b] = static_cast<std::uint32_t>(histogram.at<float>(b));
    }
  }
  return counts;
}

::testing::AssertionResult sameHistogram(const cv::Mat& actual, const cv::Mat& expected) {
  // Size and type come first because at<float> does not convert, and reading a smaller or
  // differently typed matrix would go wrong. An empty histogram fails here too.
  if (actual.size() != expected.size() || actual.type() != expected.type()) {
    return ::testing::AssertionFailure() << "histogram of " << actual.size() << ", expected " << expected.size();
  }
  for (int h = 0; h < expected.rows; ++h) {
    for (int s = 0; s < expected.cols; ++s) {
      if (actual.at<float>(h, s) != expected.at<float>(h, s)) {
        return ::testing::AssertionFailure() << "hue bin " << h << " saturation bin " << s << ": "
                                             << actual.at<float>(h, s) << ", expected " << expected.at<float>(h, s);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameCounts(const Counts& actual, const Counts& expected) {
  // Stops at the first bin that differs and names it by channel: with 48 bins a channel, index 100
  // is value bin 4.
  for (int b = 0; b < kSignatureLength; ++b) {
    if (actual[b] != expected[b]) {
      const char* channel[] = {"hue", "saturation", "value"};
      return ::testing::AssertionFailure() << channel[b / kSignatureBins] << " bin " << b % kSignatureBins << ": "
                                           << actual[b] << ", expected " << expected[b];
    }
  }
  return ::testing::AssertionSuccess();
}

// Every 8-bit colour once: blue varies fastest, then green, then red.
const cv::Mat& everyColour() {
  static const cv::Mat image = [] {
    cv::Mat colours(4096, 4096, CV_8UC3);
    for (int i = 0; i < 4096 * 4096; ++i) {
      // Indexing from the first row across the whole image needs rows without gaps, which a
      // freshly created matrix has. Index 0x010203 becomes blue 3, green 2, red 1.
      std::uint8_t* pixel = colours.ptr<std::uint8_t>() + 3 * i;
      pixel[0] = static_cast<std::uint8_t>(i & 0xFF);
      pixel[1] = static_cast<std::uint8_t>((i >> 8) & 0xFF);
      pixel[2] = static_cast<std::uint8_t>(i >> 16);
    }
    return colours;
  }();
  return image;
}

class EveryKernel : public ::testing::TestWithParam<ColourKernel> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so instructions the CPU lacks are never
    // executed.
    if (!isOffered(GetParam())) GTEST_SKIP() << "this CPU does not offer the kernel";
  }
};

// GoogleTest builds test names from this, so the kernel names must be unique and made of letters,
// digits and underscores.
std::string kernelName(const ::testing::TestParamInfo<ColourKernel>& info) { return colourKernelName(info.param); }

// ---- Every colour, pixel by pixel and counted ----

using EveryColour = EveryKernel;

TEST_P(EveryColour, TakesTheBinsOfItsConvertedLevelsPixelByPixel) {
  const cv::Mat& colours = everyColour();
  cv::Mat hsv;
  cv::cvtColor(colours, hsv, cv::COLOR_BGR2HSV);
  // Calls the row function directly, because totals could hide two errors that cancel out. Any
  // kernel other than the two vector ones falls to the plain loop, so a new kernel needs its own
  // branch here or it goes untested.
  const auto binRow = GetParam() == ColourKernel::kAvx512 ? colour_kernels::binRowAvx512
                      : GetParam() == ColourKernel::kAvx2 ? colour_kernels::binRowAvx2
                                                          : colour_kernels::binRowPlain;
  std::vector<std::uint16_t> pairs(colours.cols);
  std::vector<std::uint8_t> hueBins(colours.cols);
  for (int y = 0; y < colours.rows; ++y) {
    binRow(colours.ptr<std::uint8_t>(y), colours.cols, pairs.data(), hueBins.data());
    const std::uint8_t* levels = hsv.ptr<std::uint8_t>(y);
    for (int x = 0; x < colours.cols; ++x, levels += 3) {
      // Saturation and value bins share one number, saturation bin times kPairBins plus value bin.
      // kPairBins must be above 48, or the value bin 48 that stands for no bin would spill into
      // the saturation part.
      const int saturationBin = pairs[x] / colour_kernels::kPairBins;
      const int valueBin = pairs[x] % colour_kernels::kPairBins;
      if (hueBins[x] != hueBin(levels[0]) || saturationBin != saturationValueBin(levels[1]) ||
          valueBin != saturationValueBin(levels[2])) {
        const std::uint8_t* bgr = colours.ptr<std::uint8_t>(y) + 3 * x;
        FAIL() << "BGR " << int{bgr[0]} << " " << int{bgr[1]} << " " << int{bgr[2]} << " (HSV " << int{levels[0]}
               << " " << int{levels[1]} << " " << int{levels[2]} << "): bins " << int{hueBins[x]} << " "
               << saturationBin << " " << valueBin;
      }
    }
  }
}

TEST_P(EveryColour, IsCountedAsConvertingAndCountingEachChannelCountsIt) {
  const SignatureCounts counts = frameSignatureCounts(everyColour(), GetParam());
  EXPECT_TRUE(counts.readable);
  EXPECT_TRUE(sameCounts(counts.bins, convertedAndCounted(everyColour())));
}

TEST_P(EveryColour, FillsTheHueSaturationHistogramAsConvertingAndCountingFillIt) {
  EXPECT_TRUE(sameHistogram(hueSaturationCounts(everyColour(), GetParam()),
                            hueSaturationByCalcHist(everyColour())));
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryColour, ::testing::ValuesIn(kEveryKernel), kernelName);

// ---- Decoded frames of real video ----

// H.264 frames of ffmpeg's sources, decoded as the analysis decodes them; made
// once for the whole test binary, every source encoded by one ffmpeg run.
// Sizes leave rows with a few pixels over.
const std::vector<cv::Mat>& decodedPatternFrames() {
  static const std::vector<cv::Mat> frames =
      decodedSourceFrames({"testsrc2=s=336x190", "mandelbrot=s=256x144", "smptehdbars=s=320x180",
                           "cellauto=s=200x120:rule=110", "rgbtestsrc=s=160x96", "gradients=s=322x182:speed=0.05"},
                          6, "noise=alls=12:allf=t");
  return frames;
}

using DecodedFrames = EveryKernel;

TEST_P(DecodedFrames, AreCountedAsThePlainLoopAndCalcHistCountThem) {
  const std::vector<cv::Mat>& frames = decodedPatternFrames();
  // Six sources with six frames each. Without this check a failed or short decode would let the
  // loop pass on few frames or none.
  ASSERT_EQ(frames.size(), 36u);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const Counts expected = convertedAndCounted(frames[f]);
    ASSERT_TRUE(sameCounts(frameSignatureCounts(frames[f], GetParam()).bins, expected)) << "frame " << f;
    ASSERT_TRUE(sameCounts(frameSignatureCounts(frames[f], ColourKernel::kPlain).bins, expected)) << "frame " << f;
    // A window into the frame: rows that do not follow each other in memory, odd widths.
    const cv::Mat window = frames[f](cv::Rect(3, 5, frames[f].cols - 10, frames[f].rows - 9));
    ASSERT_TRUE(sameCounts(frameSignatureCounts(window, GetParam()).bins, convertedAndCounted(window)))
        << "window of frame " << f;
    ASSERT_TRUE(sameHistogram(hueSaturationCounts(frames[f], GetParam()), hueSaturationByCalcHist(frames[f])))
        << "frame " << f;
    ASSERT_TRUE(sameHistogram(hueSaturationCounts(window, GetParam()), hueSaturationByCalcHist(window)))
        << "window of frame " << f;
  }
}

// Counted band by band, one counter for frame after frame: whatever the
// bands, the counts of the whole frame.
TEST_P(DecodedFrames, AreCountedAlikeInBandsOfAnyHeight) {
  const std::vector<cv::Mat>& frames = decodedPatternFrames();
  // One counter serves all frames and band heights, so counts left over from an earlier round
  // would show up as a mismatch; start() has to come before the first band of each round.
  SignatureCounter counter(GetParam());
  for (std::size_t f = 0; f < frames.size(); f += 5) {
    const Counts expected = convertedAndCounted(frames[f]);
    for (int bandRows : {1, 2, 7, 16, frames[f].rows}) {
      counter.start();
      for (int y = 0; y < frames[f].rows; y += bandRows) {
        // The last band may be shorter: 190 rows in bands of 16 make eleven full bands and one of
        // 14 rows.
        counter.addRows(frames[f].rowRange(y, std::min(frames[f].rows, y + bandRows)));
      }
      const SignatureCounts counts = counter.counts();
      ASSERT_TRUE(counts.readable);
      ASSERT_TRUE(sameCounts(counts.bins, expected)) << "frame " << f << " in bands of " << bandRows << " rows";
    }
  }
  // Starting again without adding rows must forget the last frame: the counter then reports
  // nothing readable instead of the old counts.
  counter.start();
  EXPECT_FALSE(counter.counts().readable);
}

INSTANTIATE_TEST_SUITE_P(Kernels, DecodedFrames, ::testing::ValuesIn(kEveryKernel), kernelName);

// ---- Small and uniform frames ----

struct FrameCase {
  const char* what;
  cv::Mat (*frame)();
};

cv::Mat onePixel() { return flatFrame(1, 1, cv::Scalar(30, 200, 90)); }
// One row each side of what the kernels convert at once (32 and 64 pixels).
cv::Mat width31() { return texturedFrame(31, 7, 1); }
cv::Mat width33() { return texturedFrame(33, 7, 2); }
cv::Mat width63() { return texturedFrame(63, 7, 3); }
cv::Mat width65() { return texturedFrame(65, 7, 4); }
// 130 pixels are two blocks of 64, or four of 32, and two left over, so the uniform frames pass
// through both the vector step and the remainder.
cv::Mat white() { return flatFrame(130, 20, cv::Scalar(255, 255, 255)); }
cv::Mat black() { return flatFrame(130, 20, cv::Scalar(0, 0, 0)); }
// Saturation and value are both 255 here, so neither is counted: hue bin 0 takes all 2600 pixels
// and the hue-saturation histogram stays at zero.
cv::Mat pureRed() { return flatFrame(130, 20, cv::Scalar(0, 0, 255)); }
// Ties of the largest channel: red and green, green and blue, all three.
cv::Mat largestTies() {
  cv::Mat frame(3, 64, CV_8UC3);
  for (int x = 0; x < 64; ++x) {
    // Level runs from 3 to 255 and stays above x, so the tied channels in the first two rows
    // really are the largest. The third row is grey, with no difference between the channels to
    // divide by when hue and saturation are worked out.
    const auto level = static_cast<std::uint8_t>(4 * x + 3);
    frame.at<cv::Vec3b>(0, x) = cv::Vec3b(static_cast<std::uint8_t>(x), level, level);
    frame.at<cv::Vec3b>(1, x) = cv::Vec3b(level, level, static_cast<std::uint8_t>(x));
    frame.at<cv::Vec3b>(2, x) = cv::Vec3b(level, level, level);
  }
  return frame;
}

// Holds functions rather than images, so a frame is built when its test runs and the parameter
// stays cheap to copy.
const FrameCase kFrameCases[] = {
    {"a single pixel", onePixel},
    {"31 pixels wide", width31},
    {"33 pixels wide", width33},
    {"63 pixels wide", width63},
    {"65 pixels wide", width65},
    {"white: value 255 is in no bin", white},
    {"black", black},
    {"pure red: saturation 255 is in no bin", pureRed},
    {"the largest channel tied", largestTies},
};

void PrintTo(const FrameCase& frame, std::ostream* out) { *out << frame.what; }

class SmallFrames : public ::testing::TestWithParam<std::tuple<ColourKernel, FrameCase>> {
 protected:
  void SetUp() override {
    if (!isOffered(std::get<0>(GetParam()))) GTEST_SKIP() << "this CPU does not offer the kernel";
  }
};

TEST_P(SmallFrames, AreCountedAsConvertingAndCountingThem) {
  const cv::Mat frame = std::get<1>(GetParam()).frame();
  EXPECT_TRUE(sameCounts(frameSignatureCounts(frame, std::get<0>(GetParam())).bins, convertedAndCounted(frame)));
  EXPECT_TRUE(sameHistogram(hueSaturationCounts(frame, std::get<0>(GetParam())),
                            hueSaturationByCalcHist(frame)));
}

INSTANTIATE_TEST_SUITE_P(Frames, SmallFrames,
                         ::testing::Combine(::testing::ValuesIn(kEveryKernel), ::testing::ValuesIn(kFrameCases)),
                         [](const auto& info) {
                           // The kernel's name goes in front because each frame case runs once per
                           // kernel, and GoogleTest rejects duplicate names.
                           return std::string(colourKernelName(std::get<0>(info.param))) + "_" +
                                  caseNameFromText(std::get<1>(info.param).what);
                         });

TEST_P(EveryKernel, CountsNothingOfAFrameWithoutPixelsOrOfAnotherType) {
  // One frame has no pixels and the other has a single channel. Both must give all-zero bins
  // marked unreadable, and an empty histogram rather than one filled with zeros.
  for (const cv::Mat& frame : {cv::Mat(), cv::Mat(10, 10, CV_8UC1, cv::Scalar(7))}) {
    const SignatureCounts counts = frameSignatureCounts(frame, GetParam());
    EXPECT_FALSE(counts.readable);
    EXPECT_TRUE(sameCounts(counts.bins, Counts{}));
    EXPECT_TRUE(hueSaturationCounts(frame, GetParam()).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel, ::testing::ValuesIn(kEveryKernel), kernelName);

// A vector kernel whose rules no longer match the library's tables is turned
// off, never wrong: on a CPU that has the instructions, that shows here.
TEST(ColourCounts, OffersThePlainLoopAndEveryKernelTheCpuCanRun) {
  EXPECT_EQ(offeredColourKernels().front(), ColourKernel::kPlain);
  // The equality works both ways: a kernel missing on a CPU that could run it fails, and so does
  // one offered without the instructions. The AVX-512 kernel needs all three features below.
  EXPECT_EQ(isOffered(ColourKernel::kAvx2), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(isOffered(ColourKernel::kAvx512), __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                                  __builtin_cpu_supports("avx512vbmi"));
  // Printed so that the log shows which kernels were really exercised, since skipped tests do not
  // make the run fail.
  std::cout << "colour kernels offered here:";
  for (ColourKernel kernel : offeredColourKernels()) std::cout << " " << colourKernelName(kernel);
  std::cout << "\n";
}

}  // namespace
