#pragma once
// Rows of planar 8-bit Y'CbCr -> rows of 8-bit BGR, as the scaler's special
// converter for a picture of the same size computes them on x86 (its SSSE3
// code): 16-bit fixed point, Y' and the chroma differences scaled by 8 and
// multiplied keeping the high halves, the sums saturated. The plain loop
// beside a kernel with AVX-512 that computes 64 pixels at once; both are
// held to the scaler itself, byte for byte.
#include <cstdint>
#include <optional>
#include <vector>

struct SwsContext;

namespace shotscene_internal {

// The scaler's coefficients for one colour setting.
struct YuvToBgrCoefficients {
  std::int16_t yOffset = 0;
  std::int16_t yCoefficient = 0;
  std::int16_t vToRed = 0;
  std::int16_t uToBlue = 0;
  std::int16_t vToGreen = 0;
  std::int16_t uToGreen = 0;
};

// The coefficients a scaler set up from its colour details, as it derives them.
std::optional<YuvToBgrCoefficients> scalerCoefficients(SwsContext* scaler);

enum class YuvKernel { kPlain, kAvx512 };
std::vector<YuvKernel> offeredYuvKernels();

// One row of width pixels: luma, and the row's chroma at half the width
// (a pixel's chroma sample is that of its column halved). Reads nothing
// past the row's pixels.
void yuvRowToBgr(const YuvToBgrCoefficients& c, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                 int width, std::uint8_t* bgr, YuvKernel kernel);

// The coefficients of a scaler converting pictures of this width from this
// planar 4:2:0 or 4:2:2 format (AVPixelFormat), where the fastest kernel is
// a faster way to its bytes than the scaler: offered by the CPU and shown,
// on rows of that width through a scaler set up alike, to give the scaler's
// very bytes. Nothing otherwise, and the scaler keeps converting.
std::optional<YuvToBgrCoefficients> provenRowConversion(SwsContext* scaler, int width, int pixelFormat);

}  // namespace shotscene_internal
