#pragma once
// Inside the colour counts: what the plain and the vector kernels share.
// Not for use outside src/measures.
#include <algorithm>
#include <cstdint>

#include <opencv2/core.hpp>

#include "measures/colour_counts.h"

namespace shotscene_internal {

namespace colour_kernels {

// Fixed-point HSV of 8-bit colour as cvtColor computes it: 12 fractional
// bits, hue in [0, 180), saturation and value in [0, 255].
constexpr int kHsvShift = 12;
constexpr int kHsvRound = 1 << (kHsvShift - 1);
constexpr int kHueLevels = 180;
// The dividends of cvtColor's two divisor tables: hue 180 / 6 and saturation 255.
constexpr float kHueDividend = (180 << kHsvShift) / 6.0f;
constexpr float kSaturationDividend = 255 << kHsvShift;

struct HsvTables {
  std::uint8_t saturation[256][256];  // by value and spread (value minus the smallest channel)
  int saturationDivisor[256];
  int hueDivisor[256];
  std::uint8_t bin[3][256];  // level -> histogram bin, kSignatureBins for none
  // The frame measure's hue-saturation histogram: level -> bin, hue first,
  // saturation second, kHsSaturationBins for none.
  std::uint8_t hsBin[2][256];
};
const HsvTables& hsvTables();

struct HsvLevels {
  int hue;
  int saturation;
  int value;
};

inline HsvLevels pixelLevels(const HsvTables& t, int b, int g, int r) {
  const int v = std::max(std::max(b, g), r);
  const int diff = v - std::min(std::min(b, g), r);
  // The largest channel decides the hue's sector, red first on ties.
  int h;
  if (v == r) {
    h = g - b;
  } else if (v == g) {
    h = b - r + 2 * diff;
  } else {
    h = r - g + 4 * diff;
  }
  h = (h * t.hueDivisor[diff] + kHsvRound) >> kHsvShift;
  if (h < 0) h += kHueLevels;
  return {h, t.saturation[v][diff], v};
}

// The vector kernels bin by multiply and shift, (level * factor) >> 16, and
// count saturation and value together: one counter per pair of bins, 49 x 49
// with bin 48 for a level outside the range, in eight copies that neighbouring
// pixels take in turn, so that a run of alike pixels is not one chain of
// increments of one counter.
constexpr int kHueBinFactor = 17477;              // floor(level * 48 / 180)
constexpr int kSaturationValueBinFactor = 12337;  // floor(level * 48 / 255); 255 -> 48
constexpr int kPairBins = kSignatureBins + 1;
constexpr int kPairCopies = 8;

struct ColourTally {
  std::uint32_t hue[kSignatureBins];
  std::uint32_t saturationValue[kPairCopies][kPairBins * kPairBins];
};

inline int binByFactor(int level, int factor) { return (level * factor) >> 16; }

// The pair counter of one pixel, as the vector kernels index it.
inline int pairIndex(const HsvLevels& levels) {
  return binByFactor(levels.saturation, kSaturationValueBinFactor) * kPairBins +
         binByFactor(levels.value, kSaturationValueBinFactor);
}

// One row of pixels -> the pair index and the hue bin of every pixel, in
// pixel order: the plain loop and the vector kernels (which leave the last
// pixels of a row, fewer than they convert at once, to the plain loop).
void binRowPlain(const std::uint8_t* bgrRow, int width, std::uint16_t* pairs, std::uint8_t* hueBins);
void binRowAvx2(const std::uint8_t* bgrRow, int width, std::uint16_t* pairs, std::uint8_t* hueBins);
void binRowAvx512(const std::uint8_t* bgrRow, int width, std::uint16_t* pairs, std::uint8_t* hueBins);

// The frame measure's hue-saturation histogram: hue over [0, 256) in 50
// bins, saturation over [0, 180) in 60, a pixel's bin hue bin * 60 +
// saturation bin, kNoHsBin for a saturation outside the range. The vector
// kernels bin by multiply and shift as above.
constexpr int kHsHueBins = 50;
constexpr int kHsSaturationBins = 60;
constexpr int kHsSaturationLevels = 180;
constexpr int kNoHsBin = kHsHueBins * kHsSaturationBins;
constexpr int kHsHueBinFactor = 12800;         // floor(level * 50 / 256)
constexpr int kHsSaturationBinFactor = 21846;  // floor(level * 60 / 180) below 180

// One row of pixels -> the hue-saturation bin of every pixel, in no
// particular order.
void hueSaturationRowPlain(const std::uint8_t* bgrRow, int width, std::uint16_t* bins);
void hueSaturationRowAvx2(const std::uint8_t* bgrRow, int width, std::uint16_t* bins);
void hueSaturationRowAvx512(const std::uint8_t* bgrRow, int width, std::uint16_t* bins);

// The hardware's own prefetch falls behind the vector kernels on a large
// frame: ask, a little ahead, for the cache lines the next pixels lie in.
// A prefetch never faults, so lines past the frame's end are harmless.
constexpr int kPrefetchAhead = 2048;  // bytes
inline void prefetchPixels(const std::uint8_t* pixels, int bytes) {
  const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(pixels) + kPrefetchAhead;
  for (int offset = 0; offset < bytes; offset += 64) {
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + static_cast<std::uintptr_t>(offset)));
  }
}

// Adds the counts of a row of pair indices, neighbouring pixels into
// neighbouring copies.
void tallyPairs(const std::uint16_t* pairs, int width, ColourTally& tally);

// Adds the counts of a row of hue bins, run by run: neighbouring pixels
// mostly share their hue bin. runStarts has room for width + 9 entries.
void tallyHueRunsAvx2(const std::uint8_t* hueBins, int width, std::int32_t* runStarts, ColourTally& tally);

// The same for a row of pair indices where its runs are long, as in smooth
// pictures: false, and nothing added, once the row turns out to hold more
// than one run for every kMinPairRun pixels, when pixel by pixel is faster.
constexpr int kMinPairRun = 4;
bool tallyPairRunsAvx2(const std::uint16_t* pairs, int width, std::int32_t* runStarts, ColourTally& tally);

}  // namespace colour_kernels

}  // namespace shotscene_internal
