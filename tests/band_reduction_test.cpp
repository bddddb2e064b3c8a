/*
 * Holds the band-by-band reduction to cv::resize with bilinear interpolation, byte for byte.
 * sameAsResize does the comparison for one frame, band height and kernel; the table of sizes calls
 * it directly, while the analysis tests go through a helper that first derives the analysis's own
 * arguments. Inputs are seeded noise and decoded pictures. Further tests cover reads past the
 * buffer, the kernels offered and the reductions that are declined.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "measures/band_reduction.h"
#include "shots/frame_similarity.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

// The same seed gives the same picture, so a failure can be repeated. The upper bound is
// exclusive: levels run from 0 to 255. Noise makes neighbouring pixels differ, so a wrong weight
// or a shift by one pixel shows up, which flat areas would hide.
cv::Mat noise(int width, int height, int type, int seed) {
  cv::Mat frame(height, width, type);
  cv::RNG random(static_cast<std::uint64_t>(seed) * 7919 + 1);
  random.fill(frame, cv::RNG::UNIFORM, 0, 256);
  return frame;
}

// Where the band reduction and resize part, by reduced row, column and channel.
::testing::AssertionResult sameAsResize(const cv::Mat& frame, cv::Size size, double fx, double fy, int bandRows,
                                        ReductionKernel kernel) {
  cv::Mat expected;
  cv::resize(frame, expected, size, fx, fy, cv::INTER_LINEAR);
  cv::Mat reduced;
  reduceInBands(frame, reduced, size, fx, fy, bandRows, kernel);
  // Checked before any pixel is read, since the loops below take their bounds from the expected
  // picture and would run outside a smaller one.
  if (reduced.size() != expected.size() || reduced.type() != expected.type()) {
    return ::testing::AssertionFailure() << "reduced to " << reduced.size() << ", resize gives " << expected.size();
  }
  // Channels are walked as one flat row and separated only for the message: with three channels,
  // element 7 is column 2, channel 1.
  const int elements = expected.cols * expected.channels();
  for (int y = 0; y < expected.rows; ++y) {
    const std::uint8_t* a = reduced.ptr<std::uint8_t>(y);
    const std::uint8_t* b = expected.ptr<std::uint8_t>(y);
    for (int x = 0; x < elements; ++x) {
      if (a[x] != b[x]) {
        return ::testing::AssertionFailure() << "row " << y << " column " << x / expected.channels() << " channel "
                                             << x % expected.channels() << ": " << int{a[x]} << ", resize gives "
                                             << int{b[x]} << " (bands of " << bandRows << " rows, "
                                             << (kernel == ReductionKernel::kPlain ? "plain" : "vector") << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A frame is the same whatever bands it comes in: one row, two, an odd
// number, the size the frame loop uses, and the whole frame at once.
const int kBandRows[] = {1, 2, 3, 16, 1 << 20};

// A case gives either a size, with both factors 0, or an empty size and two factors from which the
// size is rounded, as cv::resize takes them: 1920 x 1080 by 512 / 1920 becomes 512 x 288.
struct ReductionCase {
  const char* what;
  int width;
  int height;
  int type;
  cv::Size size;  // empty: from the factors
  double fx;
  double fy;
};

void PrintTo(const ReductionCase& c, std::ostream* out) { *out << c.what; }

class ReductionMatchesResize : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(ReductionMatchesResize, ByteForByteWhateverTheBands) {
  const ReductionCase& c = GetParam();
  BandReduction reduction({c.width, c.height}, c.type, c.size, c.fx, c.fy);
  // This object is only asked whether it takes the reduction; the reducing itself goes through
  // reduceInBands. Without this check a case that is declined could not be told from one that is
  // computed wrongly.
  ASSERT_TRUE(reduction.reproducesResize());
  const cv::Mat frame = noise(c.width, c.height, c.type, c.width + c.height);
  for (ReductionKernel kernel : offeredReductionKernels()) {
    for (int bandRows : kBandRows) ASSERT_TRUE(sameAsResize(frame, c.size, c.fx, c.fy, bandRows, kernel));
  }
}

constexpr int kBgr = CV_8UC3;

// The halved cases matter because bilinear resizing by exactly 2 averages 2 x 2 blocks, and odd
// sides leave blocks incomplete: 575 rows give 287.5, rounded to 288, so the last reduced row has
// only source row 574 to draw on. Factors of 3 and 4 get no such averaging. The one-row and
// three-row frames state their size because a factor could round the height to 0.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReductionMatchesResize,
    ::testing::Values(
        ReductionCase{"1080p to 512 wide", 1920, 1080, kBgr, {}, 512.0 / 1920, 512.0 / 1920},
        ReductionCase{"720p to 512 wide", 1280, 720, kBgr, {}, 512.0 / 1280, 512.0 / 1280},
        ReductionCase{"640 by 360 to 512 wide", 640, 360, kBgr, {}, 512.0 / 640, 512.0 / 640},
        ReductionCase{"601 by 337, the narrowest reduced", 601, 337, kBgr, {}, 512.0 / 601, 512.0 / 601},
        ReductionCase{"1024 wide: halved, the 2 x 2 mean", 1024, 576, kBgr, {}, 0.5, 0.5},
        ReductionCase{"halved with an odd height: the last row alone", 1024, 575, kBgr, {}, 0.5, 0.5},
        ReductionCase{"halved with odd sides: border pixels divided", 1023, 577, kBgr, {}, 0.5, 0.5},
        ReductionCase{"halved, one channel", 1001, 601, CV_8UC1, {}, 0.5, 0.5},
        ReductionCase{"halved, four channels", 999, 333, CV_8UC4, {}, 0.5, 0.5},
        ReductionCase{"2048 wide: a whole factor of 4, still bilinear", 2048, 1152, kBgr, {}, 0.25, 0.25},
        ReductionCase{"1536 wide: a whole factor of 3", 1536, 864, kBgr, {}, 512.0 / 1536, 512.0 / 1536},
        ReductionCase{"2160p to 512 wide", 3840, 2160, kBgr, {}, 512.0 / 3840, 512.0 / 3840},
        ReductionCase{"4320p to 512 wide", 7680, 4320, kBgr, {}, 512.0 / 7680, 512.0 / 7680},
        ReductionCase{"1440 by 1080 anamorphic", 1440, 1080, kBgr, {}, 512.0 / 1440, 512.0 / 1440},
        ReductionCase{"a column of one pixel", 1, 700, kBgr, {}, 1.0, 0.3},
        ReductionCase{"a row far wider than tall: given the size", 2000, 1, kBgr, {512, 1}, 0, 0},
        ReductionCase{"three rows, given the size", 5000, 3, kBgr, {512, 1}, 0, 0},
        ReductionCase{"unequal factors", 999, 777, kBgr, {}, 0.31, 0.77},
        ReductionCase{"enlarged five times, one channel", 37, 11, CV_8UC1, {}, 5.0, 5.0},
        ReductionCase{"enlarged in one direction only", 300, 40, kBgr, {}, 0.6, 2.5},
        ReductionCase{"the same size: a copy", 640, 480, kBgr, {640, 480}, 0, 0},
        ReductionCase{"four channels", 1280, 720, CV_8UC4, {}, 0.4, 0.4},
        ReductionCase{"one channel", 1280, 720, CV_8UC1, {}, 0.4, 0.4}),
    CaseName());

// The analysis's reduction of a frame of this size, by the band reduction
// with every kernel.
::testing::AssertionResult reducedAsTheAnalysisReduces(const cv::Mat& frame) {
  // The width alone sets the scale for both directions. reductionArguments then decides whether a
  // size or factors are passed on, so very flat frames are covered as the analysis would handle
  // them.
  const double scale = analysisScale(frame.cols);
  const ReductionArguments arguments = reductionArguments(frame.size(), scale, scale);
  for (ReductionKernel kernel : offeredReductionKernels()) {
    auto same = sameAsResize(frame, arguments.size, arguments.fx, arguments.fy, 16, kernel);
    if (!same) return same;
  }
  return ::testing::AssertionSuccess();
}

// Every width the analysis reduces, each by its own factor 512 / width in
// both directions, at a few heights (a frame of a row or two among them);
// and every height up to a screen's at two widths.
TEST(BandReduction, MatchesResizeAtEveryAnalysisWidth) {
  for (int width = 601; width <= 4200; ++width) {
    // Heights cycle through 1 to 23 as the width grows, 601 wide being 4 high. That keeps
    // thousands of widths affordable and still mixes in frames of a row or two.
    const cv::Mat frame = noise(width, 1 + width % 23, kBgr, width);
    ASSERT_TRUE(reducedAsTheAnalysisReduces(frame)) << width << " by " << frame.rows;
  }
  for (int width : {1280, 1920}) {
    const cv::Mat tall = noise(width, 1100, kBgr, width);
    // Heights rise one by one to 64, then in growing steps, 66 coming next. rowRange only views
    // the tall frame, so no pixels are copied.
    for (int height = 1; height <= tall.rows; height += 1 + height / 64) {
      ASSERT_TRUE(reducedAsTheAnalysisReduces(tall.rowRange(0, height))) << width << " by " << height;
    }
  }
}

// Decoded pictures, at the analysis's sizes and factors, against the
// analysis's own reduction.
TEST(BandReduction, ReducesDecodedFramesAsTheAnalysisDoes) {
  const std::vector<cv::Mat> frames = decodedSourceFrames(
      {"testsrc2=s=1280x720", "mandelbrot=s=1920x1080", "smptehdbars=s=1024x576", "gradients=s=1366x768:speed=0.05"},
      4, "noise=alls=12:allf=t");
  // Four sources of four frames; a source that yielded fewer would otherwise shrink the test
  // unnoticed.
  ASSERT_EQ(frames.size(), 16u);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const double scale = analysisScale(frames[f].cols);
    cv::Mat expected;
    // The reference is the analysis's reduceFrame and not a direct resize call, so this also
    // catches the two drifting apart.
    reduceFrame(frames[f], expected, scale, scale);
    for (ReductionKernel kernel : offeredReductionKernels()) {
      cv::Mat reduced;
      reduceInBands(frames[f], reduced, {}, scale, scale, 16, kernel);
      ASSERT_EQ(reduced.size(), expected.size()) << "frame " << f;
      // The infinity norm is the largest difference in any channel, so 0 means identical pictures.
      // It needs equal sizes, hence the fatal check before it.
      ASSERT_EQ(cv::norm(reduced, expected, cv::NORM_INF), 0) << "frame " << f << ", " << frames[f].size();
    }
  }
}

// The vector loops read no byte past a row's last pixel: a frame whose last
// row ends its buffer (the sanitizers see any read beyond).
TEST(BandReduction, ReadsNothingPastTheFramesLastPixel) {
  for (int width : {601, 640, 1280, 1366, 1920}) {
    const cv::Mat source = noise(width, 9, kBgr, width);
    // Exactly the bytes of the picture, 601 * 9 * 3 = 16227 for the narrowest, with no padding
    // after the last row.
    std::vector<std::uint8_t> exact(source.total() * source.elemSize());
    cv::Mat frame(source.rows, source.cols, kBgr, exact.data());
    // Size and type already agree, so copyTo writes into the vector's memory. If they differed it
    // would allocate a new buffer, and the frame would no longer end where the vector does.
    source.copyTo(frame);
    ASSERT_TRUE(reducedAsTheAnalysisReduces(frame)) << width << " wide";
  }
}

// The plain loops come first in the list on any CPU; the vector ones depend on SSSE3 alone.
TEST(BandReduction, OffersThePlainLoopsAndTheVectorOnesWhereTheCpuHasThem) {
  ASSERT_EQ(offeredReductionKernels().front(), ReductionKernel::kPlain);
  EXPECT_EQ(offeredReductionKernels().size(), __builtin_cpu_supports("ssse3") ? 2u : 1u);
}

// Depths other than 8 bits and two-channel pictures are declined. For the 2000 x 1 frame the
// factor gives 0.256 rows, rounded to 0, while the same frame with a stated size of 512 x 1 is
// accepted.
TEST(BandReduction, TakesOnlyTheReductionsItReproduces) {
  EXPECT_FALSE(BandReduction({640, 480}, CV_16UC3, {}, 0.5, 0.5).reproducesResize());
  EXPECT_FALSE(BandReduction({640, 480}, CV_8UC2, {}, 0.5, 0.5).reproducesResize());
  EXPECT_FALSE(BandReduction({640, 480}, CV_32FC3, {}, 0.8, 0.8).reproducesResize());
  // Resize refuses a size rounded to nothing.
  EXPECT_FALSE(BandReduction({2000, 1}, kBgr, {}, 0.256, 0.256).reproducesResize());
  EXPECT_TRUE(BandReduction({2000, 1}, kBgr, {512, 1}, 0, 0).reproducesResize());
}

}  // namespace
