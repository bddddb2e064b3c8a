/*
 * Converts rows of planar 8-bit Y'CbCr to BGR in 16-bit fixed point, by a plain loop or by an
 * AVX-512 loop that must give the same bytes. The coefficients are read out of a swscale context
 * and passed to the row code by the caller. Before offering them for use in the scaler's place,
 * the code converts pseudo-random rows both ways and compares the bytes. The only shared data are
 * byte-order tables, built at compile time.
 */
#include "video/yuv_to_bgr.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace shotscene_internal {

namespace {

// The scaler's rounding of a coefficient with 16 fractional bits to 16 bits.
std::int16_t roundToInt16(std::int64_t f) {
  // Adding half before the shift rounds to nearest: 0x18000, which is 1.5, becomes 2. Results
  // outside 16 bits are clamped rather than wrapped.
  const int r = static_cast<int>((f + (1 << 15)) >> 16);
  if (r < -0x7FFF) return static_cast<std::int16_t>(-0x8000);
  return static_cast<std::int16_t>(std::min(r, 0x7FFF));
}

// Chroma scaled by 8 less 128 scaled by 8.
constexpr int kChromaOffset = 128 << 3;

// Same result as _mm512_mulhi_epi16 for 16-bit factors. The shift rounds down, so a product of -1
// gives -1 and not 0.
inline int highHalf(int a, int b) { return (a * b) >> 16; }
inline int saturated(int v) { return std::clamp(v, -32768, 32767); }
inline std::uint8_t toByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Also finishes the pixels rowAvx512 leaves over, so a change here must be made there too. With an
// odd width the last pixel has a chroma sample to itself, so u and v need (width + 1) / 2 samples.
void rowPlain(const YuvToBgrCoefficients& c, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
              int width, std::uint8_t* bgr) {
  for (int x = 0; x < width; ++x) {
    // Luma less its offset wraps as 16-bit words do; chroma saturates.
    const int luma = highHalf(static_cast<std::int16_t>((y[x] << 3) - c.yOffset), c.yCoefficient);
    // A sample of 0 gives -1024, 255 gives 1016, and 128 gives 0, so neutral chroma adds nothing
    // to any channel.
    const int cb = saturated((u[x / 2] << 3) - kChromaOffset);
    const int cr = saturated((v[x / 2] << 3) - kChromaOffset);
    // The two chroma terms are summed and saturated before luma joins them, in the same order as
    // the vector loop; another grouping could saturate differently.
    const int green = saturated(highHalf(cb, c.uToGreen) + highHalf(cr, c.vToGreen));
    bgr[3 * x] = toByte(saturated(luma + highHalf(cb, c.uToBlue)));
    bgr[3 * x + 1] = toByte(saturated(luma + green));
    bgr[3 * x + 2] = toByte(saturated(luma + highHalf(cr, c.vToRed)));
  }
}

// Where each output byte of 64 interleaved pixels comes from. The packed
// channels hold, in each 128-bit lane, its eight even pixels, then its
// eight odd ones; the first permute takes blue and green, the masked
// second red.
struct BgrOrder {
  // Indices below 64 pick from the packed blue bytes, those from 64 on from the packed green ones.
  // Places meant for red keep index 0, and the byte fetched there is overwritten.
  std::array<std::uint8_t, 64> blueGreen{};
  std::array<std::uint8_t, 64> red{};
  std::uint64_t redMask = 0;
};

// The place of a pixel in a packed channel: pixel 5 is the third odd one of lane 0, so 8 + 2 = 10;
// pixel 18 is the second even one of lane 1, so 16 + 1 = 17.
constexpr int packedPlace(int pixel) {
  const int q = pixel % 16;
  return 16 * (pixel / 16) + (q % 2 == 0 ? q / 2 : 8 + q / 2);
}

// The indices for output bytes 64 * part to 64 * part + 63. Byte 64 opens part 1: 64 / 3 is pixel
// 21 and 64 % 3 is green, pixel 21 lies at place 26, so the index is 64 + 26 = 90.
constexpr BgrOrder bgrOrder(int part) {
  BgrOrder order{};
  for (int n = 0; n < 64; ++n) {
    const int byte = 64 * part + n;
    const int place = packedPlace(byte / 3);
    switch (byte % 3) {
      case 0: order.blueGreen[n] = static_cast<std::uint8_t>(place); break;
      case 1: order.blueGreen[n] = static_cast<std::uint8_t>(64 + place); break;
      default:
        order.red[n] = static_cast<std::uint8_t>(place);
        order.redMask |= std::uint64_t{1} << n;
    }
  }
  return order;
}

constexpr BgrOrder kBgrOrder[3] = {bgrOrder(0), bgrOrder(1), bgrOrder(2)};

// Lets one function use these instructions while the rest of the file is built for the baseline
// CPU. Such a function may run only after offered() has confirmed the CPU.
#define SHOTSCENE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx2")))

SHOTSCENE_AVX512 void rowAvx512(const YuvToBgrCoefficients& c, const std::uint8_t* y, const std::uint8_t* u,
                                const std::uint8_t* v, int width, std::uint8_t* bgr) {
  const __m512i yOffset = _mm512_set1_epi16(c.yOffset);
  const __m512i yCoefficient = _mm512_set1_epi16(c.yCoefficient);
  const __m512i vToRed = _mm512_set1_epi16(c.vToRed);
  const __m512i uToBlue = _mm512_set1_epi16(c.uToBlue);
  const __m512i vToGreen = _mm512_set1_epi16(c.vToGreen);
  const __m512i uToGreen = _mm512_set1_epi16(c.uToGreen);
  const __m512i chromaOffset = _mm512_set1_epi16(kChromaOffset);
  const __m512i lowBytes = _mm512_set1_epi16(0x00FF);
  int x = 0;
  // A step reads 64 luma and 32 bytes of either chroma plane, and is taken only if all 64 pixels
  // exist, so nothing past the row is touched.
  for (; x + 64 <= width; x += 64) {
    const __m512i luma = _mm512_loadu_si512(y + x);
    const __m512i cb = _mm512_subs_epi16(
        _mm512_slli_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x / 2))), 3),
        chromaOffset);
    const __m512i cr = _mm512_subs_epi16(
        _mm512_slli_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x / 2))), 3),
        chromaOffset);
    // Splitting luma into even and odd columns gives two vectors of 32 words that line up with the
    // 32 chroma words: word k serves columns 2k and 2k + 1. No chroma has to be duplicated. The
    // subtraction wraps, as the cast in rowPlain does.
    const __m512i even = _mm512_mulhi_epi16(
        _mm512_sub_epi16(_mm512_slli_epi16(_mm512_and_si512(luma, lowBytes), 3), yOffset), yCoefficient);
    const __m512i odd =
        _mm512_mulhi_epi16(_mm512_sub_epi16(_mm512_slli_epi16(_mm512_srli_epi16(luma, 8), 3), yOffset), yCoefficient);
    const __m512i blue = _mm512_mulhi_epi16(cb, uToBlue);
    const __m512i red = _mm512_mulhi_epi16(cr, vToRed);
    const __m512i green = _mm512_adds_epi16(_mm512_mulhi_epi16(cb, uToGreen), _mm512_mulhi_epi16(cr, vToGreen));
    // Packing clamps to 0..255 and, lane by lane, puts eight even pixels before eight odd ones.
    // packedPlace describes exactly this order, so swapping the operands would break the tables.
    const __m512i b = _mm512_packus_epi16(_mm512_adds_epi16(blue, even), _mm512_adds_epi16(blue, odd));
    const __m512i g = _mm512_packus_epi16(_mm512_adds_epi16(green, even), _mm512_adds_epi16(green, odd));
    const __m512i r = _mm512_packus_epi16(_mm512_adds_epi16(red, even), _mm512_adds_epi16(red, odd));
    for (int part = 0; part < 3; ++part) {
      const BgrOrder& order = kBgrOrder[part];
      const __m512i blueGreen = _mm512_permutex2var_epi8(b, _mm512_loadu_si512(order.blueGreen.data()), g);
      const __m512i out = _mm512_mask_permutexvar_epi8(blueGreen, order.redMask, _mm512_loadu_si512(order.red.data()), r);
      _mm512_storeu_si512(bgr + 3 * x + 64 * part, out);
    }
  }
  // The 0 to 63 pixels left over. x is a multiple of 64, so the chroma pairing carries on
  // unbroken; a row narrower than 64 is done here entirely.
  rowPlain(c, y + x, u + x / 2, v + x / 2, width - x, bgr + 3 * x);
}

bool offered(YuvKernel kernel) {
  if (kernel == YuvKernel::kPlain) return true;
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

}  // namespace

// Nothing comes back for a null scaler or one that cannot report its colour details. The 64-bit
// steps round down or truncate as they go, so their order affects the last bit of the
// coefficients.
std::optional<YuvToBgrCoefficients> scalerCoefficients(SwsContext* scaler) {
  int* inverse = nullptr;
  int* table = nullptr;
  int sourceRange = 0;
  int targetRange = 0;
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  if (scaler == nullptr || sws_getColorspaceDetails(scaler, &inverse, &sourceRange, &table, &targetRange, &brightness,
                                                    &contrast, &saturation) < 0) {
    return std::nullopt;
  }
  std::int64_t toRed = inverse[0];
  std::int64_t toBlue = inverse[1];
  // Negated so that the row code can add all chroma terms.
  std::int64_t uGreen = -inverse[2];
  std::int64_t vGreen = -inverse[3];
  std::int64_t lumaScale = 1 << 16;
  std::int64_t lumaOffset = 0;
  // Limited-range luma runs from 16 to 235, so its 219 steps are stretched to 255: 65536 * 255 /
  // 219 = 76309. Full-range luma needs no stretching, but its chroma is scaled down by 224 / 255
  // instead.
  if (!sourceRange) {
    lumaScale = (lumaScale * 255) / 219;
    lumaOffset = 16 << 16;
  } else {
    toRed = (toRed * 224) / 255;
    toBlue = (toBlue * 224) / 255;
    uGreen = (uGreen * 224) / 255;
    vGreen = (vGreen * 224) / 255;
  }
  lumaScale = (lumaScale * contrast) >> 16;
  // Contrast and saturation both carry 16 fractional bits, hence the shift by 32.
  toRed = (toRed * contrast * saturation) >> 32;
  toBlue = (toBlue * contrast * saturation) >> 32;
  uGreen = (uGreen * contrast * saturation) >> 32;
  vGreen = (vGreen * contrast * saturation) >> 32;
  lumaOffset -= 256LL * brightness;
  YuvToBgrCoefficients c;
  // 13 fractional bits remain, and with the 3 bits of the scaled samples they make up the 16 that
  // highHalf drops. With neutral contrast and brightness, 76309 becomes 9539 and the offset 16 * 8
  // = 128; luma 235 then gives (1880 - 128) * 9539 >> 16 = 255.
  c.yCoefficient = roundToInt16(lumaScale * (1 << 13));
  c.vToRed = roundToInt16(toRed * (1 << 13));
  c.uToBlue = roundToInt16(toBlue * (1 << 13));
  c.vToGreen = roundToInt16(vGreen * (1 << 13));
  c.uToGreen = roundToInt16(uGreen * (1 << 13));
  c.yOffset = roundToInt16(lumaOffset * (1 << 3));
  return c;
}

std::vector<YuvKernel> offeredYuvKernels() {
  std::vector<YuvKernel> kernels;
  for (YuvKernel kernel : {YuvKernel::kPlain, YuvKernel::kAvx512}) {
    if (offered(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

void yuvRowToBgr(const YuvToBgrCoefficients& c, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                 int width, std::uint8_t* bgr, YuvKernel kernel) {
  // Asking for AVX-512 on a CPU without it falls back to the plain loop.
  if (kernel == YuvKernel::kAvx512 && offered(kernel)) {
    rowAvx512(c, y, u, v, width, bgr);
  } else {
    rowPlain(c, y, u, v, width, bgr);
  }
}

std::optional<YuvToBgrCoefficients> provenRowConversion(SwsContext* scaler, int width, int pixelFormat) {
  const auto format = static_cast<AVPixelFormat>(pixelFormat);
  const bool planar8 = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P ||
                       format == AV_PIX_FMT_YUV422P || format == AV_PIX_FMT_YUVJ422P;
  if (!planar8 || width <= 0 || !offered(YuvKernel::kAvx512)) return std::nullopt;
  const std::optional<YuvToBgrCoefficients> coefficients = scalerCoefficients(scaler);
  if (!coefficients) return std::nullopt;
  // Rows of a few pictures' worth of levels, through a scaler of their own.
  constexpr int kRows = 16;
  // 1 for 4:2:0, where two luma rows share a chroma row, and 0 for 4:2:2: row 5 uses chroma row 2
  // or 5.
  const int chromaShift = av_pix_fmt_desc_get(format)->log2_chroma_h;
  const int chromaWidth = (width + 1) / 2;
  const int lumaStride = width + 64;
  const int chromaStride = chromaWidth + 64;
  std::vector<std::uint8_t> y(static_cast<std::size_t>(lumaStride) * kRows);
  std::vector<std::uint8_t> u(static_cast<std::size_t>(chromaStride) * kRows);
  std::vector<std::uint8_t> v(u.size());
  // A fixed start gives the same test rows in each run. Levels are taken from the top byte because
  // the low bits of such a generator repeat after short periods.
  std::uint32_t state = 0x9E3779B9u;
  for (auto* plane : {&y, &u, &v}) {
    for (std::uint8_t& level : *plane) {
      state = state * 1664525u + 1013904223u;
      level = static_cast<std::uint8_t>(state >> 24);
    }
  }
  SwsContext* probe = sws_getContext(width, kRows, format, width, kRows, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr,
                                     nullptr, nullptr);
  if (probe == nullptr) return std::nullopt;
  // Rounded up to 32 bytes with 64 to spare, so that the scaler's vector code may write past a
  // row's pixels: a width of 100 gives 320 + 64 = 384.
  const int stride = (width * 3 + 31) / 32 * 32 + 64;
  std::vector<std::uint8_t> expected(static_cast<std::size_t>(stride) * (kRows + 1));
  const std::uint8_t* source[4] = {y.data(), u.data(), v.data(), nullptr};
  const int sourceStride[4] = {lumaStride, chromaStride, chromaStride, 0};
  std::uint8_t* target[4] = {expected.data(), nullptr, nullptr, nullptr};
  const int targetStride[4] = {stride, 0, 0, 0};
  const bool converted = sws_scale(probe, source, sourceStride, 0, kRows, target, targetStride) == kRows;
  const std::optional<YuvToBgrCoefficients> probeCoefficients = scalerCoefficients(probe);
  sws_freeContext(probe);
  // The probe has default colour settings. If the caller's scaler has others, matching bytes would
  // say nothing about it, so differing coefficients end the attempt.
  if (!converted || !probeCoefficients ||
      std::memcmp(&*probeCoefficients, &*coefficients, sizeof(YuvToBgrCoefficients)) != 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int r = 0; r < kRows; ++r) {
    const std::size_t chroma = static_cast<std::size_t>(r >> chromaShift) * chromaStride;
    yuvRowToBgr(*coefficients, &y[static_cast<std::size_t>(r) * lumaStride], &u[chroma], &v[chroma], width,
                row.data(), YuvKernel::kAvx512);
    // Only the width * 3 pixel bytes count; the padding after them may hold anything. One
    // differing byte rejects the kernel for this width and format.
    if (std::memcmp(row.data(), &expected[static_cast<std::size_t>(r) * stride], row.size()) != 0) {
      return std::nullopt;
    }
  }
  return coefficients;
}

}  // namespace shotscene_internal
