// The colour counts with AVX-512 (with its byte permutes): the AVX2 kernel's
// steps on 64 pixels at once. Chosen at run time, only on a CPU that has
// them; exact to the plain loop.
#include <immintrin.h>

#include <array>

#include "measures/colour_count_kernels.h"

#define SHOTSCENE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx2,popcnt")))

namespace shotscene_internal {

namespace colour_kernels {

namespace {

// The forms of the instructions that name every lane in a mask: the plain
// forms hand the compiler an undefined source it warns about.
constexpr __mmask16 kAll32 = 0xFFFF;

// Where pixel p's channel byte lies in 192 bytes of interleaved pixels, as
// two-register permute indices: the first 128 bytes, then the last 64.
struct ChannelOrder {
  std::array<std::uint8_t, 64> front{};
  std::array<std::uint8_t, 64> back{};
  std::uint64_t fromBack = 0;
};

constexpr ChannelOrder channelOrder(int channel) {
  ChannelOrder order{};
  for (int p = 0; p < 64; ++p) {
    const int byte = 3 * p + channel;
    if (byte < 128) {
      order.front[p] = static_cast<std::uint8_t>(byte);
    } else {
      order.back[p] = static_cast<std::uint8_t>(byte - 128);
      order.fromBack |= std::uint64_t{1} << p;
    }
  }
  return order;
}

constexpr ChannelOrder kChannelOrder[3] = {channelOrder(0), channelOrder(1), channelOrder(2)};

SHOTSCENE_AVX512 inline __m512i channelBytes(const __m512i bgr[3], int channel) {
  const ChannelOrder& order = kChannelOrder[channel];
  const __m512i front = _mm512_permutex2var_epi8(bgr[0], _mm512_loadu_si512(order.front.data()), bgr[1]);
  return _mm512_mask_permutexvar_epi8(front, order.fromBack, _mm512_loadu_si512(order.back.data()), bgr[2]);
}

SHOTSCENE_AVX512 inline __m512i widenBytes(__m512i bytes, int half) {
  const __m512i zero = _mm512_setzero_si512();
  return half == 0 ? _mm512_unpacklo_epi8(bytes, zero) : _mm512_unpackhi_epi8(bytes, zero);
}

SHOTSCENE_AVX512 inline __m512i widenWords(__m512i words, int quarter) {
  const __m512i zero = _mm512_setzero_si512();
  return quarter == 0 ? _mm512_unpacklo_epi16(words, zero) : _mm512_unpackhi_epi16(words, zero);
}

SHOTSCENE_AVX512 inline __m512i widenSignedWords(__m512i words, int quarter) {
  return _mm512_maskz_srai_epi32(
      kAll32, quarter == 0 ? _mm512_unpacklo_epi16(words, words) : _mm512_unpackhi_epi16(words, words), 16);
}

// Sixteen pixels in 32-bit lanes: hue and saturation levels, as in the AVX2 kernel.
SHOTSCENE_AVX512 inline void hueAndSaturation16(__m512i hueNumerator, __m512i spread, __m512i value,
                                                __m512i& hue, __m512i& saturation) {
  const __m512 one = _mm512_set1_ps(1.0f);
  // A spread or value of 0 leaves a numerator of 0: any divisor gives level 0.
  const __m512 spreadDivisor = _mm512_maskz_max_ps(kAll32, _mm512_maskz_cvtepi32_ps(kAll32, spread), one);
  const __m512 valueDivisor = _mm512_maskz_max_ps(kAll32, _mm512_maskz_cvtepi32_ps(kAll32, value), one);
  const __m512i hueDivisor = _mm512_maskz_cvtps_epi32(kAll32, _mm512_div_ps(_mm512_set1_ps(kHueDividend), spreadDivisor));
  const __m512i saturationDivisor =
      _mm512_maskz_cvtps_epi32(kAll32, _mm512_div_ps(_mm512_set1_ps(kSaturationDividend), valueDivisor));
  const __m512i round = _mm512_set1_epi32(kHsvRound);
  hue = _mm512_maskz_srai_epi32(kAll32, _mm512_add_epi32(_mm512_mullo_epi32(hueNumerator, hueDivisor), round),
                                kHsvShift);
  hue = _mm512_mask_add_epi32(hue, _mm512_cmplt_epi32_mask(hue, _mm512_setzero_si512()), hue,
                              _mm512_set1_epi32(kHueLevels));
  saturation = _mm512_maskz_srai_epi32(
      kAll32, _mm512_add_epi32(_mm512_mullo_epi32(spread, saturationDivisor), round), kHsvShift);
}

// The HSV levels of 64 pixels in 16-bit words, each half of the 64 in its
// own register: in each 128-bit lane of a half, pixels 0-7 and 8-15 of its sixteen.
struct Levels64 {
  __m512i hue[2];
  __m512i saturation[2];
  __m512i value[2];
};

SHOTSCENE_AVX512 inline Levels64 levels64(const std::uint8_t* pixels) {
  const __m512i bgr[3] = {_mm512_loadu_si512(pixels), _mm512_loadu_si512(pixels + 64),
                          _mm512_loadu_si512(pixels + 128)};
  const __m512i b = channelBytes(bgr, 0);
  const __m512i g = channelBytes(bgr, 1);
  const __m512i r = channelBytes(bgr, 2);
  const __m512i value = _mm512_max_epu8(b, _mm512_max_epu8(g, r));
  const __m512i spread = _mm512_sub_epi8(value, _mm512_min_epu8(b, _mm512_min_epu8(g, r)));
  // The largest channel decides the sector, red first on ties (its blends
  // come last): red g - b, green b - r + 2 spread, blue r - g + 4 spread.
  const __mmask64 redLargest = _mm512_cmpeq_epi8_mask(value, r);
  const __mmask64 greenLargest = _mm512_cmpeq_epi8_mask(value, g);
  const __m512i minuend = _mm512_mask_blend_epi8(redLargest, _mm512_mask_blend_epi8(greenLargest, r, b), g);
  const __m512i subtrahend = _mm512_mask_blend_epi8(redLargest, _mm512_mask_blend_epi8(greenLargest, g, r), b);
  const __m512i spreadMultiple = _mm512_maskz_mov_epi8(
      _knot_mask64(redLargest),
      _mm512_mask_blend_epi8(greenLargest, _mm512_set1_epi8(4), _mm512_set1_epi8(2)));

  Levels64 levels;
  for (int half = 0; half < 2; ++half) {
    const __m512i spread16 = widenBytes(spread, half);
    const __m512i value16 = widenBytes(value, half);
    const __m512i numerator16 =
        _mm512_add_epi16(_mm512_sub_epi16(widenBytes(minuend, half), widenBytes(subtrahend, half)),
                         _mm512_mullo_epi16(widenBytes(spreadMultiple, half), spread16));
    __m512i hue32[2];
    __m512i saturation32[2];
    for (int quarter = 0; quarter < 2; ++quarter) {
      hueAndSaturation16(widenSignedWords(numerator16, quarter), widenWords(spread16, quarter),
                         widenWords(value16, quarter), hue32[quarter], saturation32[quarter]);
    }
    levels.hue[half] = _mm512_packs_epi32(hue32[0], hue32[1]);
    levels.saturation[half] = _mm512_packs_epi32(saturation32[0], saturation32[1]);
    levels.value[half] = value16;
  }
  return levels;
}

// 64 pixels -> their saturation-value pair indices and their hue bins, in pixel order.
SHOTSCENE_AVX512 inline void binPixels64(const std::uint8_t* pixels, std::uint16_t* pairs, std::uint8_t* hueBins) {
  const Levels64 levels = levels64(pixels);
  __m512i pairIndices[2];
  __m512i hueBin16[2];
  for (int half = 0; half < 2; ++half) {
    hueBin16[half] = _mm512_mulhi_epu16(levels.hue[half], _mm512_set1_epi16(kHueBinFactor));
    const __m512i saturationBin =
        _mm512_mulhi_epu16(levels.saturation[half], _mm512_set1_epi16(kSaturationValueBinFactor));
    const __m512i valueBin = _mm512_mulhi_epu16(levels.value[half], _mm512_set1_epi16(kSaturationValueBinFactor));
    pairIndices[half] = _mm512_add_epi16(_mm512_mullo_epi16(saturationBin, _mm512_set1_epi16(kPairBins)), valueBin);
  }
  // In each 128-bit lane the halves hold pixels 0-7 and 8-15 of its sixteen:
  // interleave the lanes back into pixel order.
  const __m512i firstLanes = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i lastLanes = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  _mm512_storeu_si512(pairs, _mm512_permutex2var_epi64(pairIndices[0], firstLanes, pairIndices[1]));
  _mm512_storeu_si512(pairs + 32, _mm512_permutex2var_epi64(pairIndices[0], lastLanes, pairIndices[1]));
  _mm512_storeu_si512(hueBins, _mm512_packus_epi16(hueBin16[0], hueBin16[1]));
}

// 64 pixels -> their hue-saturation histogram bins, in no particular order.
SHOTSCENE_AVX512 inline void hueSaturationPixels64(const std::uint8_t* pixels, std::uint16_t* bins) {
  const Levels64 levels = levels64(pixels);
  for (int half = 0; half < 2; ++half) {
    const __m512i hueBin = _mm512_mulhi_epu16(levels.hue[half], _mm512_set1_epi16(kHsHueBinFactor));
    const __m512i saturationBin =
        _mm512_mulhi_epu16(levels.saturation[half], _mm512_set1_epi16(kHsSaturationBinFactor));
    const __m512i bin =
        _mm512_add_epi16(_mm512_mullo_epi16(hueBin, _mm512_set1_epi16(kHsSaturationBins)), saturationBin);
    const __mmask32 outside =
        _mm512_cmpge_epu16_mask(levels.saturation[half], _mm512_set1_epi16(kHsSaturationLevels));
    _mm512_storeu_si512(bins + 32 * half, _mm512_mask_mov_epi16(bin, outside, _mm512_set1_epi16(kNoHsBin)));
  }
}

}  // namespace

SHOTSCENE_AVX512 void binRowAvx512(const std::uint8_t* bgrRow, int width, std::uint16_t* pairs,
                                   std::uint8_t* hueBins) {
  int x = 0;
  for (; x + 64 <= width; x += 64) {
    prefetchPixels(bgrRow + 3 * x, 192);
    binPixels64(bgrRow + 3 * x, pairs + x, hueBins + x);
  }
  binRowPlain(bgrRow + 3 * x, width - x, pairs + x, hueBins + x);
}

SHOTSCENE_AVX512 void hueSaturationRowAvx512(const std::uint8_t* bgrRow, int width, std::uint16_t* bins) {
  int x = 0;
  for (; x + 64 <= width; x += 64) hueSaturationPixels64(bgrRow + 3 * x, bins + x);
  hueSaturationRowPlain(bgrRow + 3 * x, width - x, bins + x);
}

}  // namespace colour_kernels

}  // namespace shotscene_internal
