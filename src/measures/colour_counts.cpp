/*
 * Turns 8-bit BGR pixels into HSV levels and counts them into histogram bins, with tables whose
 * bins come from calcHist itself. A plain loop and vector kernels share those tables. The vector
 * kernels are offered only if the CPU has them and their arithmetic matches the tables at each
 * level. SignatureCounter gathers one frame: start clears, addRows accumulates bands, and counts
 * folds the running tally into 48 bins per channel. The hue-saturation histogram takes a shorter
 * path, with bin indices per row, a split tally and then a float matrix.
 */
#include "measures/colour_counts.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "measures/colour_count_kernels.h"

namespace shotscene_internal {

namespace colour_kernels {

namespace {

constexpr float kHueUpperBound = 180;
// Fully saturated or full-brightness pixels (255) fall outside every bin.
constexpr float kSaturationValueUpperBound = 255;

// Which bins calcHist gives a pixel of these two levels in the frame
// measure's hue-saturation histogram, asked of calcHist itself.
std::pair<int, int> hueSaturationBinOf(int hue, int saturation) {
  // A one-pixel image leaves at most one bin non-zero, so the position of the maximum is the
  // pixel's bin.
  const cv::Mat pixel(1, 1, CV_8UC2, cv::Scalar(hue, saturation));
  const int channels[] = {0, 1};
  const int histSize[] = {kHsHueBins, kHsSaturationBins};
  const float hueRange[] = {0, 256};
  const float saturationRange[] = {0, kHsSaturationLevels};
  const float* ranges[] = {hueRange, saturationRange};
  cv::Mat histogram;
  cv::calcHist(&pixel, 1, channels, cv::Mat(), histogram, 2, histSize, ranges, true, false);
  cv::Point bin;
  double most = 0;
  cv::minMaxLoc(histogram, nullptr, &most, nullptr, &bin);
  // Nothing was counted, so at least one level lies outside its range. Without this test
  // minMaxLoc's position would pass for a real bin.
  if (most == 0) return {-1, -1};
  // Rows are the first histogram dimension, so y is the hue bin and x the saturation bin.
  return {bin.y, bin.x};
}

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
  // One past the last bin marks a level that is not counted: level 255 under an upper bound of 255
  // gives 48, while level 100 gives bin 18.
  return kSignatureBins;
}

}  // namespace

const HsvTables& hsvTables() {
  // Built once, on the first call; C++ makes other threads wait until the initialisation is done.
  static const HsvTables tables = [] {
    HsvTables t{};
    // Entry 0 stays zero, which makes hue and saturation 0 for black or grey without dividing by
    // zero. At a spread of 30 the hue divisor is exactly 1 << kHsvShift, one hue level per unit of
    // channel difference.
    for (int i = 1; i < 256; ++i) {
      t.saturationDivisor[i] = cvRound((255 << kHsvShift) / (1. * i));
      t.hueDivisor[i] = cvRound((180 << kHsvShift) / (6. * i));
    }
    for (int v = 0; v < 256; ++v) {
      // The spread is the largest channel minus the smallest, so it cannot exceed the value; the
      // rest of each row stays zero and unused.
      for (int diff = 0; diff <= v; ++diff) {
        t.saturation[v][diff] = static_cast<std::uint8_t>((diff * t.saturationDivisor[v] + kHsvRound) >> kHsvShift);
      }
    }
    for (int level = 0; level < 256; ++level) {
      t.bin[0][level] = binOfLevel(level, kHueUpperBound);
      t.bin[1][level] = binOfLevel(level, kSaturationValueUpperBound);
      t.bin[2][level] = binOfLevel(level, kSaturationValueUpperBound);
      // Each level with a level of the other channel that is counted.
      const int hueBin = hueSaturationBinOf(level, 0).first;
      const int saturationBin = hueSaturationBinOf(0, level).second;
      // Both channels use kHsSaturationBins as the "not counted" mark. With 50 hue bins and 60
      // saturation bins, 60 is no valid index of either, so one comparison value serves both.
      t.hsBin[0][level] = static_cast<std::uint8_t>(hueBin < 0 ? kHsSaturationBins : hueBin);
      t.hsBin[1][level] = static_cast<std::uint8_t>(saturationBin < 0 ? kHsSaturationBins : saturationBin);
    }
    return t;
  }();
  return tables;
}

// Writes one saturation-value pair index and one hue bin per pixel, in pixel order. binRowAvx2
// passes its last width % 32 pixels here, so the results must equal those of the vector code; a
// width of 0 does nothing.
void binRowPlain(const std::uint8_t* bgrRow, int width, std::uint16_t* pairs, std::uint8_t* hueBins) {
  const HsvTables& t = hsvTables();
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* pixel = bgrRow + 3 * x;
    const HsvLevels levels = pixelLevels(t, pixel[0], pixel[1], pixel[2]);
    hueBins[x] = static_cast<std::uint8_t>(binByFactor(levels.hue, kHueBinFactor));
    pairs[x] = static_cast<std::uint16_t>(pairIndex(levels));
  }
}

void hueSaturationRowPlain(const std::uint8_t* bgrRow, int width, std::uint16_t* bins) {
  const HsvTables& t = hsvTables();
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* pixel = bgrRow + 3 * x;
    const HsvLevels levels = pixelLevels(t, pixel[0], pixel[1], pixel[2]);
    const int hueBin = t.hsBin[0][levels.hue];
    const int saturationBin = t.hsBin[1][levels.saturation];
    // Hue 100 falls in bin 19 and saturation 100 in bin 33, giving 19 * 60 + 33 = 1173. If either
    // level is outside its range the pixel gets kNoHsBin, so it still has a slot to count into.
    bins[x] = static_cast<std::uint16_t>(hueBin == kHsSaturationBins || saturationBin == kHsSaturationBins
                                             ? kNoHsBin
                                             : hueBin * kHsSaturationBins + saturationBin);
  }
}

// Spreads neighbouring pixels over kPairCopies tables, so equal neighbours do not wait on one
// another's increment. No single copy is a full count: SignatureCounter::counts adds them up.
void tallyPairs(const std::uint16_t* pairs, int width, ColourTally& tally) {
  int x = 0;
  for (; x + kPairCopies <= width; x += kPairCopies) {
    for (int copy = 0; copy < kPairCopies; ++copy) ++tally.saturationValue[copy][pairs[x + copy]];
  }
  // x is a multiple of kPairCopies when this loop starts, so the remainder goes on filling the
  // copies from copy 0.
  for (; x < width; ++x) ++tally.saturationValue[x % kPairCopies][pairs[x]];
}

}  // namespace colour_kernels

namespace {

using namespace colour_kernels;

// The vector kernels divide in single precision where cvtColor looks up its
// divisor tables, and bin by multiply and shift where calcHist looks up its
// bins. Both are exact for 8-bit levels; checked once against the tables,
// so that a library giving other tables turns the vector kernels off rather
// than changing a count.
bool vectorRulesHold() {
  const HsvTables& t = hsvTables();
  for (int i = 1; i < 256; ++i) {
    // lrint rounds by the current mode, to nearest by default, as the vector conversion to
    // integers does.
    if (std::lrint(kHueDividend / static_cast<float>(i)) != t.hueDivisor[i]) return false;
    if (std::lrint(kSaturationDividend / static_cast<float>(i)) != t.saturationDivisor[i]) return false;
  }
  for (int level = 0; level < 256; ++level) {
    // Hue levels from kHueLevels up do not occur in converted pixels; here they are expected to
    // carry the table's "not counted" mark.
    const int hueBin = level < kHueLevels ? binByFactor(level, kHueBinFactor) : kSignatureBins;
    if (hueBin != t.bin[0][level]) return false;
    // The factor must also send level 255 to bin 48, because the vector kernels have no separate
    // range test for saturation and value; counts later drops that bin.
    const int bin = binByFactor(level, kSaturationValueBinFactor);
    if (bin != t.bin[1][level] || bin != t.bin[2][level]) return false;
    // Hue levels stop at 179, all inside the range.
    if (level < kHueLevels && binByFactor(level, kHsHueBinFactor) != t.hsBin[0][level]) return false;
    const int saturationBin =
        level < kHsSaturationLevels ? binByFactor(level, kHsSaturationBinFactor) : kHsSaturationBins;
    if (saturationBin != t.hsBin[1][level]) return false;
  }
  return true;
}

bool offered(ColourKernel kernel) {
  // The table check runs once, on the first call for any kernel, and its answer is kept for the
  // life of the process.
  static const bool rulesHold = vectorRulesHold();
  switch (kernel) {
    case ColourKernel::kPlain:
      return true;
    case ColourKernel::kAvx2:
      return rulesHold && __builtin_cpu_supports("avx2");
    case ColourKernel::kAvx512:
      return rulesHold && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
  }
  return false;
}

ColourKernel fastestOffered() {
  static const ColourKernel fastest = [] {
    // Tried widest first, so the first kernel offered wins.
    for (ColourKernel kernel : {ColourKernel::kAvx512, ColourKernel::kAvx2}) {
      if (offered(kernel)) return kernel;
    }
    return ColourKernel::kPlain;
  }();
  return fastest;
}

}  // namespace

// What a counter adds up. The plain loop counts per level first, binning
// after: one increment per pixel and channel. The vector kernels bin each
// row first and count saturation and value by pairs of bins.
struct SignatureCounter::Tally {
  // Set once addRows accepts a band; it tells a frame without usable pixels from one whose bins
  // are all zero.
  bool counted = false;
  // Used by the plain kernel only, indexed by channel (hue, saturation, value) and level.
  std::uint32_t levels[3][256];
  ColourTally vector;
  // This and the two vectors below are scratch for a single row, overwritten by the next and kept
  // across frames to avoid allocating again.
  std::vector<std::uint16_t> pairs;
  std::vector<std::uint8_t> hueBins;
  std::vector<std::int32_t> runStarts;
};

SignatureCounter::SignatureCounter() : SignatureCounter(fastestOffered()) {}

// Eighty kilobytes: on the heap, not on a worker's stack.
SignatureCounter::SignatureCounter(ColourKernel kernel)
    : kernel_(offered(kernel) ? kernel : ColourKernel::kPlain), tally_(std::make_unique<Tally>()) {
  // Has to follow the choice of kernel_, since start clears only the table that kernel counts
  // into.
  start();
}

// Defined here, where Tally is complete, because unique_ptr needs the full type to delete it.
SignatureCounter::~SignatureCounter() = default;

// Must be called before reusing a counter for another frame, or the new rows add to the old
// counts. The row buffers need no clearing, as each row is written before it is read.
void SignatureCounter::start() {
  Tally& t = *tally_;
  t.counted = false;
  if (kernel_ == ColourKernel::kPlain) {
    std::memset(t.levels, 0, sizeof t.levels);
  } else {
    std::memset(&t.vector, 0, sizeof t.vector);
  }
}

void SignatureCounter::addRows(const cv::Mat& bgrRows) {
  // An empty or wrongly typed band is skipped without setting counted, so it leaves earlier bands'
  // counts as they are.
  if (bgrRows.empty() || bgrRows.type() != CV_8UC3) return;
  Tally& t = *tally_;
  t.counted = true;
  if (kernel_ == ColourKernel::kPlain) {
    const HsvTables& tables = hsvTables();
    for (int y = 0; y < bgrRows.rows; ++y) {
      // The pointer is fetched anew for each row, since a matrix that is a view into a larger one
      // has gaps between rows.
      const std::uint8_t* pixel = bgrRows.ptr<std::uint8_t>(y);
      for (int x = 0; x < bgrRows.cols; ++x, pixel += 3) {
        const HsvLevels hsv = pixelLevels(tables, pixel[0], pixel[1], pixel[2]);
        ++t.levels[0][hsv.hue];
        ++t.levels[1][hsv.saturation];
        ++t.levels[2][hsv.value];
      }
    }
    return;
  }
  const auto binRow = kernel_ == ColourKernel::kAvx512 ? binRowAvx512 : binRowAvx2;
  const auto width = static_cast<std::size_t>(bgrRows.cols);
  // The three buffers only grow, and always together, so the size of one stands for all. runStarts
  // needs up to width starts and a closing entry; the other eight leave room for appendRunStarts,
  // which stores eight lanes however few are starts.
  if (t.pairs.size() < width) {
    t.pairs.resize(width);
    t.hueBins.resize(width);
    t.runStarts.resize(width + 9);
  }
  for (int y = 0; y < bgrRows.rows; ++y) {
    binRow(bgrRows.ptr<std::uint8_t>(y), bgrRows.cols, t.pairs.data(), t.hueBins.data());
    // Counting by runs pays only when neighbours are alike. With more than width / kMinPairRun
    // runs it returns false before touching the tally, so the per-pixel count that follows counts
    // nothing twice.
    if (!tallyPairRunsAvx2(t.pairs.data(), bgrRows.cols, t.runStarts.data(), t.vector)) {
      tallyPairs(t.pairs.data(), bgrRows.cols, t.vector);
    }
    // Reuses runStarts, which is free again once the pairs are tallied. Hue has no per-pixel
    // fallback.
    tallyHueRunsAvx2(t.hueBins.data(), bgrRows.cols, t.runStarts.data(), t.vector);
  }
}

// Only reads the tally, so it can be called between bands and more rows added afterwards.
SignatureCounts SignatureCounter::counts() const {
  const Tally& t = *tally_;
  SignatureCounts counts;
  if (!t.counted) return counts;
  counts.readable = true;
  if (kernel_ == ColourKernel::kPlain) {
    const HsvTables& tables = hsvTables();
    for (int channel = 0; channel < 3; ++channel) {
      for (int level = 0; level < 256; ++level) {
        const int bin = tables.bin[channel][level];
        // Saturation level 100 is in bin 18 and lands at 48 + 18 = 66; levels marked 48 are
        // dropped, or they would spill into the next channel's bins.
        if (bin < kSignatureBins) counts.bins[channel * kSignatureBins + bin] += t.levels[channel][level];
      }
    }
    return counts;
  }
  for (int b = 0; b < kSignatureBins; ++b) counts.bins[b] = t.vector.hue[b];
  for (const auto& copy : t.vector.saturationValue) {
    for (int s = 0; s < kPairBins; ++s) {
      for (int v = 0; v < kPairBins; ++v) {
        // Each pair count feeds both its saturation bin and its value bin. The two tests are
        // separate because one level may be out of range alone: saturation 255 with value 100 adds
        // only to value bin 18, at index 96 + 18 = 114.
        const std::uint32_t pixels = copy[s * kPairBins + v];
        if (s < kSignatureBins) counts.bins[kSignatureBins + s] += pixels;
        if (v < kSignatureBins) counts.bins[2 * kSignatureBins + v] += pixels;
      }
    }
  }
  return counts;
}

// Listed from plain to widest, and never empty, because the plain loop is offered on every CPU.
std::vector<ColourKernel> offeredColourKernels() {
  std::vector<ColourKernel> kernels;
  for (ColourKernel kernel : {ColourKernel::kPlain, ColourKernel::kAvx2, ColourKernel::kAvx512}) {
    if (offered(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

const char* colourKernelName(ColourKernel kernel) {
  switch (kernel) {
    case ColourKernel::kPlain:
      return "plain";
    case ColourKernel::kAvx2:
      return "avx2";
    case ColourKernel::kAvx512:
      return "avx512";
  }
  return "?";
}

// Counts the whole frame as one band; a frame addRows refuses comes back with readable false and
// zero bins.
SignatureCounts frameSignatureCounts(const cv::Mat& bgrFrame, ColourKernel kernel) {
  SignatureCounter counter(kernel);
  counter.addRows(bgrFrame);
  return counter.counts();
}

cv::Mat hueSaturationCounts(const cv::Mat& bgrFrame, ColourKernel kernel) {
  if (bgrFrame.empty() || bgrFrame.type() != CV_8UC3) return cv::Mat();
  // As in SignatureCounter, a kernel that is not offered is replaced by the plain loop rather than
  // reported.
  if (!offered(kernel)) kernel = ColourKernel::kPlain;
  const auto binRow = kernel == ColourKernel::kAvx512 ? hueSaturationRowAvx512
                      : kernel == ColourKernel::kAvx2 ? hueSaturationRowAvx2
                                                      : hueSaturationRowPlain;
  // Neighbouring pixels count into different copies, so that a run of alike
  // pixels is not one chain of increments of one counter.
  constexpr int kCopies = 4;
  // Each copy has one slot beyond the real bins, at kNoHsBin, so uncounted pixels are tallied
  // without a branch.
  std::vector<std::uint32_t> tally(static_cast<std::size_t>(kCopies) * (kNoHsBin + 1), 0);
  std::vector<std::uint16_t> bins(static_cast<std::size_t>(bgrFrame.cols));
  for (int y = 0; y < bgrFrame.rows; ++y) {
    // The AVX2 row leaves bins out of pixel order within a block of 32; only totals are taken, so
    // that changes nothing.
    binRow(bgrFrame.ptr<std::uint8_t>(y), bgrFrame.cols, bins.data());
    int x = 0;
    for (; x + kCopies <= bgrFrame.cols; x += kCopies) {
      for (int copy = 0; copy < kCopies; ++copy) ++tally[copy * (kNoHsBin + 1) + bins[x + copy]];
    }
    for (; x < bgrFrame.cols; ++x) ++tally[bins[x]];
  }
  cv::Mat counts(kHsHueBins, kHsSaturationBins, CV_32F);
  // A newly created matrix has no gaps between rows, so the combined bin index addresses it
  // directly through one pointer.
  float* out = counts.ptr<float>();
  // Stops before slot kNoHsBin, which is how uncounted pixels are left out.
  for (int b = 0; b < kNoHsBin; ++b) {
    std::uint32_t pixels = 0;
    for (int copy = 0; copy < kCopies; ++copy) pixels += tally[copy * (kNoHsBin + 1) + b];
    out[b] = static_cast<float>(static_cast<int>(pixels));  // as calcHist converts its counts
  }
  return counts;
}

cv::Mat hueSaturationByCalcHist(const cv::Mat& bgrFrame) {
  cv::Mat hsv;
  // Unlike hueSaturationCounts, this does not test the frame first: cvtColor throws on an empty
  // one.
  cv::cvtColor(bgrFrame, hsv, cv::COLOR_BGR2HSV);
  const int channels[] = {0, 1};
  // Sizes and ranges are written out here, so they have to be kept in step with the kHs constants
  // the other ways of counting use.
  const int histSize[] = {50, 60};
  const float hueRange[] = {0, 256};
  const float saturationRange[] = {0, 180};
  const float* ranges[] = {hueRange, saturationRange};
  cv::Mat histogram;
  cv::calcHist(&hsv, 1, channels, cv::Mat(), histogram, 2, histSize, ranges, true, false);
  return histogram;
}

cv::Mat hueSaturationCounts(const cv::Mat& bgrFrame) { return hueSaturationCounts(bgrFrame, fastestOffered()); }

SignatureCounts frameSignatureCounts(const cv::Mat& bgrFrame) {
  return frameSignatureCounts(bgrFrame, fastestOffered());
}

}  // namespace shotscene_internal
