// The row conversion from planar Y'CbCr against the scaler it stands in
// for: every combination of luma and chroma, limited and full range, and
// rows of every length around the kernel's 64 pixels, 4:2:0 and 4:2:2.
#include "video/yuv_to_bgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

using namespace shotscene_internal;

namespace {

struct Planes {
  int width = 0;
  int height = 0;
  AVPixelFormat format = AV_PIX_FMT_YUV420P;
  int chromaWidth = 0;
  int chromaHeight = 0;
  std::vector<std::uint8_t> y;
  std::vector<std::uint8_t> u;
  std::vector<std::uint8_t> v;
};

Planes emptyPlanes(int width, int height, AVPixelFormat format) {
  Planes p;
  p.width = width;
  p.height = height;
  p.format = format;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  p.chromaWidth = -((-width) >> d->log2_chroma_w);
  p.chromaHeight = -((-height) >> d->log2_chroma_h);
  // Rows padded as a decoder pads them: the kernel reads whole blocks.
  p.y.assign(static_cast<std::size_t>(width + 64) * height, 0);
  p.u.assign(static_cast<std::size_t>(p.chromaWidth + 64) * p.chromaHeight, 0);
  p.v.assign(p.u.size(), 0);
  return p;
}

int lumaStride(const Planes& p) { return p.width + 64; }
int chromaStride(const Planes& p) { return p.chromaWidth + 64; }

struct ScalerDeleter {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
using ScalerPtr = std::unique_ptr<SwsContext, ScalerDeleter>;

// The scaler as the picture converter sets it up: the same size, bicubic,
// no colour details.
ScalerPtr scalerFor(const Planes& p) {
  av_log_set_level(AV_LOG_ERROR);  // full range is named by the old formats, which the scaler warns of
  return ScalerPtr(sws_getContext(p.width, p.height, p.format, p.width, p.height, AV_PIX_FMT_BGR24, SWS_BICUBIC,
                                  nullptr, nullptr, nullptr));
}

// The scaler's BGR rows, in a target laid out with 32-byte rows and a spare row.
std::vector<std::uint8_t> scalerRows(SwsContext* scaler, const Planes& p, int& stride) {
  stride = (p.width * 3 + 31) / 32 * 32 + 64;
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(stride) * (p.height + 1), 0);
  const std::uint8_t* source[4] = {p.y.data(), p.u.data(), p.v.data(), nullptr};
  const int sourceStride[4] = {lumaStride(p), chromaStride(p), chromaStride(p), 0};
  std::uint8_t* target[4] = {bgr.data(), nullptr, nullptr, nullptr};
  const int targetStride[4] = {stride, 0, 0, 0};
  EXPECT_EQ(sws_scale(scaler, source, sourceStride, 0, p.height, target, targetStride), p.height);
  return bgr;
}

::testing::AssertionResult convertedAsTheScalerConverts(const Planes& p, YuvKernel kernel) {
  ScalerPtr scaler = scalerFor(p);
  if (!scaler) return ::testing::AssertionFailure() << "no scaler";
  const std::optional<YuvToBgrCoefficients> coefficients = scalerCoefficients(scaler.get());
  if (!coefficients) return ::testing::AssertionFailure() << "no coefficients";
  int stride = 0;
  const std::vector<std::uint8_t> expected = scalerRows(scaler.get(), p, stride);
  const int chromaShift = av_pix_fmt_desc_get(p.format)->log2_chroma_h;
  // Each row in buffers of its own exact size: the sanitizers see any read
  // or write past the row's pixels.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(p.width) * 3);
  std::vector<std::uint8_t> luma(static_cast<std::size_t>(p.width));
  std::vector<std::uint8_t> cb(static_cast<std::size_t>(p.chromaWidth));
  std::vector<std::uint8_t> cr(cb.size());
  for (int r = 0; r < p.height; ++r) {
    const int chromaRow = r >> chromaShift;
    std::copy_n(&p.y[static_cast<std::size_t>(r) * lumaStride(p)], luma.size(), luma.begin());
    std::copy_n(&p.u[static_cast<std::size_t>(chromaRow) * chromaStride(p)], cb.size(), cb.begin());
    std::copy_n(&p.v[static_cast<std::size_t>(chromaRow) * chromaStride(p)], cr.size(), cr.begin());
    yuvRowToBgr(*coefficients, luma.data(), cb.data(), cr.data(), p.width, row.data(), kernel);
    const std::uint8_t* want = &expected[static_cast<std::size_t>(r) * stride];
    for (int b = 0; b < p.width * 3; ++b) {
      if (row[b] != want[b]) {
        const int x = b / 3;
        return ::testing::AssertionFailure()
               << av_get_pix_fmt_name(p.format) << " row " << r << " pixel " << x << " channel " << b % 3 << " (Y "
               << int{p.y[static_cast<std::size_t>(r) * lumaStride(p) + x]} << " U "
               << int{p.u[static_cast<std::size_t>(chromaRow) * chromaStride(p) + x / 2]} << " V "
               << int{p.v[static_cast<std::size_t>(chromaRow) * chromaStride(p) + x / 2]} << "): " << int{row[b]}
               << ", the scaler gives " << int{want[b]};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Every luma level under every pair of chroma levels: 4096 x 4096 pixels in
// 2 x 2 blocks, each chroma pair under 64 blocks of 4 lumas.
Planes everyCombination(AVPixelFormat format) {
  Planes p = emptyPlanes(4096, 4096, format);
  for (int cy = 0; cy < 2048; ++cy) {
    for (int cx = 0; cx < 2048; ++cx) {
      const int sample = cy * 2048 + cx;
      const int pair = sample / 64;
      p.u[static_cast<std::size_t>(cy) * chromaStride(p) + cx] = static_cast<std::uint8_t>(pair & 0xFF);
      p.v[static_cast<std::size_t>(cy) * chromaStride(p) + cx] = static_cast<std::uint8_t>(pair >> 8);
      for (int k = 0; k < 4; ++k) {
        const int x = 2 * cx + (k & 1);
        const int y = 2 * cy + (k >> 1);
        p.y[static_cast<std::size_t>(y) * lumaStride(p) + x] = static_cast<std::uint8_t>(4 * (sample % 64) + k);
      }
    }
  }
  return p;
}

Planes noisePlanes(int width, int height, AVPixelFormat format, unsigned seed) {
  Planes p = emptyPlanes(width, height, format);
  std::mt19937 random(seed);
  for (auto* plane : {&p.y, &p.u, &p.v}) {
    for (auto& level : *plane) level = static_cast<std::uint8_t>(random());
  }
  return p;
}

std::string kernelName(YuvKernel kernel) { return kernel == YuvKernel::kPlain ? "plain" : "avx512"; }

class YuvToBgr : public ::testing::TestWithParam<YuvKernel> {};

TEST_P(YuvToBgr, ConvertsEveryLevelOfLimitedRangeAsTheScaler) {
  EXPECT_TRUE(convertedAsTheScalerConverts(everyCombination(AV_PIX_FMT_YUV420P), GetParam()));
}

TEST_P(YuvToBgr, ConvertsEveryLevelOfFullRangeAsTheScaler) {
  EXPECT_TRUE(convertedAsTheScalerConverts(everyCombination(AV_PIX_FMT_YUVJ420P), GetParam()));
}

// Rows shorter than a block, a block and a pixel over, odd widths with a
// last chroma sample of their own.
TEST_P(YuvToBgr, ConvertsRowsOfAnyLengthAsTheScaler) {
  unsigned seed = 1;
  for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ422P}) {
    for (int width : {1, 2, 3, 6, 62, 63, 64, 65, 66, 127, 128, 130, 322, 1920, 1921}) {
      EXPECT_TRUE(convertedAsTheScalerConverts(noisePlanes(width, 6, format, seed++), GetParam())) << width << " wide";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, YuvToBgr, ::testing::ValuesIn(offeredYuvKernels()),
                         [](const auto& info) { return kernelName(info.param); });

TEST(YuvToBgrKernels, OfferThePlainLoopAndAvx512WhereTheCpuHasIt) {
  ASSERT_EQ(offeredYuvKernels().front(), YuvKernel::kPlain);
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vbmi");
  EXPECT_EQ(offeredYuvKernels().size(), avx512 ? 2u : 1u);
}

}  // namespace
