// The colour counts with AVX2: 32 pixels converted at once, saturation and
// value counted by pairs of bins, hue by runs. Chosen at run time, only on a
// CPU that has AVX2; exact to the plain loop.
#include <immintrin.h>

#include <array>

#include "measures/colour_count_kernels.h"

namespace shotscene_internal {

namespace colour_kernels {

namespace {

// For each mask of eight positions, the lanes of the set ones, packed to the front.
constexpr std::array<std::array<std::int32_t, 8>, 256> leftPackTable() {
  std::array<std::array<std::int32_t, 8>, 256> table{};
  for (int mask = 0; mask < 256; ++mask) {
    int packed = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if (mask >> lane & 1) table[mask][packed++] = lane;
    }
  }
  return table;
}
alignas(32) constexpr std::array<std::array<std::int32_t, 8>, 256> kLeftPack = leftPackTable();

// 96 bytes of interleaved pixels -> blue, green and red of the same 32 pixels, in order.
__attribute__((target("avx2"))) inline void deinterleave(const std::uint8_t* pixels, __m256i& b, __m256i& g,
                                                         __m256i& r) {
  const __m256i bgr0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
  const __m256i bgr1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 32));
  const __m256i bgr2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 64));
  // Lane 0 gathers pixels 0..15 (bytes 0..47), lane 1 pixels 16..31.
  const __m256i low = _mm256_permute2x128_si256(bgr0, bgr2, 0x20);
  const __m256i high = _mm256_permute2x128_si256(bgr0, bgr2, 0x31);
  const __m256i m0 = _mm256_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0,
                                      0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
  const __m256i m1 = _mm256_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0,
                                      -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
  const __m256i b0 = _mm256_blendv_epi8(_mm256_blendv_epi8(low, high, m0), bgr1, m1);
  const __m256i g0 = _mm256_blendv_epi8(_mm256_blendv_epi8(high, low, m1), bgr1, m0);
  const __m256i r0 = _mm256_blendv_epi8(_mm256_blendv_epi8(bgr1, low, m0), high, m1);
  const __m256i bOrder = _mm256_setr_epi8(0, 3, 6, 9, 12, 15, 2, 5, 8, 11, 14, 1, 4, 7, 10, 13,
                                          0, 3, 6, 9, 12, 15, 2, 5, 8, 11, 14, 1, 4, 7, 10, 13);
  const __m256i gOrder = _mm256_setr_epi8(1, 4, 7, 10, 13, 0, 3, 6, 9, 12, 15, 2, 5, 8, 11, 14,
                                          1, 4, 7, 10, 13, 0, 3, 6, 9, 12, 15, 2, 5, 8, 11, 14);
  const __m256i rOrder = _mm256_setr_epi8(2, 5, 8, 11, 14, 1, 4, 7, 10, 13, 0, 3, 6, 9, 12, 15,
                                          2, 5, 8, 11, 14, 1, 4, 7, 10, 13, 0, 3, 6, 9, 12, 15);
  b = _mm256_shuffle_epi8(b0, bOrder);
  g = _mm256_shuffle_epi8(g0, gOrder);
  r = _mm256_shuffle_epi8(r0, rOrder);
}

// Eight pixels in 32-bit lanes: hue and saturation levels. The divisors come
// from a single-precision division rounded to the nearest integer, which for
// 8-bit levels gives cvtColor's tables exactly.
__attribute__((target("avx2"))) inline void hueAndSaturation8(__m256i hueNumerator, __m256i spread, __m256i value,
                                                              __m256i& hue, __m256i& saturation) {
  const __m256 one = _mm256_set1_ps(1.0f);
  // A spread or value of 0 leaves a numerator of 0: any divisor gives level 0.
  const __m256 spreadDivisor = _mm256_max_ps(_mm256_cvtepi32_ps(spread), one);
  const __m256 valueDivisor = _mm256_max_ps(_mm256_cvtepi32_ps(value), one);
  const __m256i hueDivisor = _mm256_cvtps_epi32(_mm256_div_ps(_mm256_set1_ps(kHueDividend), spreadDivisor));
  const __m256i saturationDivisor =
      _mm256_cvtps_epi32(_mm256_div_ps(_mm256_set1_ps(kSaturationDividend), valueDivisor));
  const __m256i round = _mm256_set1_epi32(kHsvRound);
  hue = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(hueNumerator, hueDivisor), round), kHsvShift);
  hue = _mm256_add_epi32(hue, _mm256_and_si256(_mm256_srai_epi32(hue, 31), _mm256_set1_epi32(kHueLevels)));
  saturation = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(spread, saturationDivisor), round), kHsvShift);
}

// Bytes to 16-bit words, half 0 or 1; words to 32-bit lanes, quarter 0 or 1.
__attribute__((target("avx2"))) inline __m256i widenBytes(__m256i bytes, int half) {
  const __m256i zero = _mm256_setzero_si256();
  return half == 0 ? _mm256_unpacklo_epi8(bytes, zero) : _mm256_unpackhi_epi8(bytes, zero);
}

__attribute__((target("avx2"))) inline __m256i widenWords(__m256i words, int quarter) {
  const __m256i zero = _mm256_setzero_si256();
  return quarter == 0 ? _mm256_unpacklo_epi16(words, zero) : _mm256_unpackhi_epi16(words, zero);
}

// Signed words are spread over the high halves and shifted back down.
__attribute__((target("avx2"))) inline __m256i widenSignedWords(__m256i words, int quarter) {
  return _mm256_srai_epi32(
      quarter == 0 ? _mm256_unpacklo_epi16(words, words) : _mm256_unpackhi_epi16(words, words), 16);
}

// The HSV levels of 32 pixels in 16-bit words, each half of the 32 in its
// own register: pixels 0-7 and 16-23, then 8-15 and 24-31. Values are
// widened by unpacking and narrowed by packing, which undo each other, so
// every lane keeps its pixel.
struct Levels32 {
  __m256i hue[2];
  __m256i saturation[2];
  __m256i value[2];
};

__attribute__((target("avx2"))) inline Levels32 levels32(const std::uint8_t* pixels) {
  __m256i b;
  __m256i g;
  __m256i r;
  deinterleave(pixels, b, g, r);
  const __m256i value = _mm256_max_epu8(b, _mm256_max_epu8(g, r));
  const __m256i spread = _mm256_sub_epi8(value, _mm256_min_epu8(b, _mm256_min_epu8(g, r)));
  // The largest channel decides the sector, red first on ties (its blends
  // come last): red g - b, green b - r + 2 spread, blue r - g + 4 spread.
  const __m256i redLargest = _mm256_cmpeq_epi8(value, r);
  const __m256i greenLargest = _mm256_cmpeq_epi8(value, g);
  const __m256i minuend = _mm256_blendv_epi8(_mm256_blendv_epi8(r, b, greenLargest), g, redLargest);
  const __m256i subtrahend = _mm256_blendv_epi8(_mm256_blendv_epi8(g, r, greenLargest), b, redLargest);
  const __m256i spreadMultiple = _mm256_andnot_si256(
      redLargest, _mm256_blendv_epi8(_mm256_set1_epi8(4), _mm256_set1_epi8(2), greenLargest));

  Levels32 levels;
  for (int half = 0; half < 2; ++half) {
    const __m256i spread16 = widenBytes(spread, half);
    const __m256i value16 = widenBytes(value, half);
    const __m256i numerator16 =
        _mm256_add_epi16(_mm256_sub_epi16(widenBytes(minuend, half), widenBytes(subtrahend, half)),
                         _mm256_mullo_epi16(widenBytes(spreadMultiple, half), spread16));
    __m256i hue32[2];
    __m256i saturation32[2];
    for (int quarter = 0; quarter < 2; ++quarter) {
      hueAndSaturation8(widenSignedWords(numerator16, quarter), widenWords(spread16, quarter),
                        widenWords(value16, quarter), hue32[quarter], saturation32[quarter]);
    }
    levels.hue[half] = _mm256_packs_epi32(hue32[0], hue32[1]);
    levels.saturation[half] = _mm256_packs_epi32(saturation32[0], saturation32[1]);
    levels.value[half] = value16;
  }
  return levels;
}

// 32 pixels -> their saturation-value pair indices and their hue bins, in
// pixel order.
__attribute__((target("avx2"))) inline void binPixels32(const std::uint8_t* pixels, std::uint16_t* pairs,
                                                        std::uint8_t* hueBins) {
  const Levels32 levels = levels32(pixels);
  __m256i pairIndices[2];
  __m256i hueBin16[2];
  for (int half = 0; half < 2; ++half) {
    hueBin16[half] = _mm256_mulhi_epu16(levels.hue[half], _mm256_set1_epi16(kHueBinFactor));
    const __m256i saturationBin =
        _mm256_mulhi_epu16(levels.saturation[half], _mm256_set1_epi16(kSaturationValueBinFactor));
    const __m256i valueBin = _mm256_mulhi_epu16(levels.value[half], _mm256_set1_epi16(kSaturationValueBinFactor));
    pairIndices[half] = _mm256_add_epi16(_mm256_mullo_epi16(saturationBin, _mm256_set1_epi16(kPairBins)), valueBin);
  }
  // Halves hold pixels 0-7 and 16-23, 8-15 and 24-31.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs),
                      _mm256_permute2x128_si256(pairIndices[0], pairIndices[1], 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + 16),
                      _mm256_permute2x128_si256(pairIndices[0], pairIndices[1], 0x31));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(hueBins), _mm256_packus_epi16(hueBin16[0], hueBin16[1]));
}

// 32 pixels -> their hue-saturation histogram bins, in no particular order.
__attribute__((target("avx2"))) inline void hueSaturationPixels32(const std::uint8_t* pixels, std::uint16_t* bins) {
  const Levels32 levels = levels32(pixels);
  for (int half = 0; half < 2; ++half) {
    const __m256i hueBin = _mm256_mulhi_epu16(levels.hue[half], _mm256_set1_epi16(kHsHueBinFactor));
    const __m256i saturationBin =
        _mm256_mulhi_epu16(levels.saturation[half], _mm256_set1_epi16(kHsSaturationBinFactor));
    const __m256i bin =
        _mm256_add_epi16(_mm256_mullo_epi16(hueBin, _mm256_set1_epi16(kHsSaturationBins)), saturationBin);
    // Saturation at or above the range: no bin (levels fit in 15 bits, so a signed compare serves).
    const __m256i outside =
        _mm256_cmpgt_epi16(levels.saturation[half], _mm256_set1_epi16(kHsSaturationLevels - 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bins + 16 * half),
                        _mm256_blendv_epi8(bin, _mm256_set1_epi16(kNoHsBin), outside));
  }
}

}  // namespace

namespace {

// Appends the positions of the set bits of a 32-pixel change mask, the first
// pixel's position being first, eight at a time.
__attribute__((target("avx2,popcnt"))) inline void appendRunStarts(unsigned changed, int first,
                                                                 std::int32_t* runStarts, int& runs) {
  const __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  for (int part = 0; part < 4; ++part) {
    const unsigned starts = (changed >> (8 * part)) & 0xFF;
    const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLeftPack[starts].data()));
    const __m256i partPositions = _mm256_add_epi32(positions, _mm256_set1_epi32(8 * part));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(runStarts + runs),
                        _mm256_permutevar8x32_epi32(partPositions, order));
    runs += __builtin_popcount(starts);
  }
}

}  // namespace

__attribute__((target("avx2,popcnt"))) void tallyHueRunsAvx2(const std::uint8_t* hueBins, int width,
                                                            std::int32_t* runStarts, ColourTally& tally) {
  if (width <= 0) return;
  int runs = 0;
  runStarts[runs++] = 0;
  int x = 1;
  for (; x + 32 <= width; x += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hueBins + x));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hueBins + x - 1));
    const unsigned changed = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, before)));
    if (changed != 0) appendRunStarts(changed, x, runStarts, runs);
  }
  for (; x < width; ++x) {
    if (hueBins[x] != hueBins[x - 1]) runStarts[runs++] = x;
  }
  runStarts[runs] = width;
  for (int j = 0; j < runs; ++j) tally.hue[hueBins[runStarts[j]]] += runStarts[j + 1] - runStarts[j];
}

__attribute__((target("avx2,popcnt"))) bool tallyPairRunsAvx2(const std::uint16_t* pairs, int width,
                                                             std::int32_t* runStarts, ColourTally& tally) {
  if (width <= 0) return true;
  const int mostRuns = width / kMinPairRun;
  int runs = 0;
  runStarts[runs++] = 0;
  int x = 1;
  for (; x + 32 <= width; x += 32) {
    const auto* here = reinterpret_cast<const __m256i*>(pairs + x);
    const auto* before = reinterpret_cast<const __m256i*>(pairs + x - 1);
    const __m256i low = _mm256_cmpeq_epi16(_mm256_loadu_si256(here), _mm256_loadu_si256(before));
    const __m256i high = _mm256_cmpeq_epi16(_mm256_loadu_si256(here + 1), _mm256_loadu_si256(before + 1));
    // Packing interleaves the halves' lanes; the permute puts the pixels back in order.
    const __m256i same = _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8);
    const unsigned changed = ~static_cast<unsigned>(_mm256_movemask_epi8(same));
    if (changed != 0) appendRunStarts(changed, x, runStarts, runs);
    if (runs > mostRuns) return false;
  }
  for (; x < width; ++x) {
    if (pairs[x] != pairs[x - 1]) runStarts[runs++] = x;
  }
  if (runs > mostRuns) return false;
  runStarts[runs] = width;
  for (int j = 0; j < runs; ++j) tally.saturationValue[0][pairs[runStarts[j]]] += runStarts[j + 1] - runStarts[j];
  return true;
}

__attribute__((target("avx2"))) void binRowAvx2(const std::uint8_t* bgrRow, int width, std::uint16_t* pairs,
                                                std::uint8_t* hueBins) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    prefetchPixels(bgrRow + 3 * x, 96);
    binPixels32(bgrRow + 3 * x, pairs + x, hueBins + x);
  }
  binRowPlain(bgrRow + 3 * x, width - x, pairs + x, hueBins + x);
}

__attribute__((target("avx2"))) void hueSaturationRowAvx2(const std::uint8_t* bgrRow, int width,
                                                          std::uint16_t* bins) {
  int x = 0;
  for (; x + 32 <= width; x += 32) hueSaturationPixels32(bgrRow + 3 * x, bins + x);
  hueSaturationRowPlain(bgrRow + 3 * x, width - x, bins + x);
}

}  // namespace colour_kernels

}  // namespace shotscene_internal
