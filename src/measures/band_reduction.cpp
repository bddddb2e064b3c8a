/*
 * Resizes 8-bit frames from bands of rows, with tables settled once per pair of sizes. The
 * constructor picks a mode and works out which frame pixels and weights each reduced element
 * takes; start then binds an output, and addRows takes the rows from top to bottom. Each needed
 * row is worked across into one of two slots, and as soon as a reduced row's lower frame row is
 * there, downRows combines the two. The tables don't change between frames, so one object can
 * serve many, one after another, each begun with start.
 */
#include "measures/band_reduction.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace shotscene_internal {

namespace {

// The library's fixed point for 8-bit bilinear weights: 11 fractional bits.
constexpr int kWeightBits = 11;
constexpr int kWeightOne = 1 << kWeightBits;

// The vector kernel depends on the CPU because its step across a row uses SSSE3's byte shuffle;
// its step down needs only SSE2, which x86-64 always has.
bool offered(ReductionKernel kernel) {
  return kernel == ReductionKernel::kPlain || __builtin_cpu_supports("ssse3");
}

ReductionKernel fastestOffered() {
  static const ReductionKernel fastest =
      offered(ReductionKernel::kVector) ? ReductionKernel::kVector : ReductionKernel::kPlain;
  return fastest;
}

// One reduced pixel of three channels across a row: its two frame pixels'
// channels side by side as words, times their weights, summed by pairs.
// Writes a fourth word of 0 after the pixel.
__attribute__((target("ssse3"))) void acrossPixelsShuffled(const std::uint8_t* row, const int* offsets,
                                                             const std::int32_t* weights, int pixels,
                                                             std::int32_t* out) {
  // Sets byte 0 beside 3, 1 beside 4 and 2 beside 5, each widened to a word by a zero byte (-1),
  // so that one multiply-add gives left * first weight + right * second for each channel.
  const __m128i pairChannels = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
  for (int p = 0; p < pixels; ++p) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets[p]));
    const __m128i words = _mm_shuffle_epi8(bytes, pairChannels);
    // Pixels must go from left to right: the fourth word lands on the next pixel's first element,
    // which is written after it.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * p), _mm_madd_epi16(words, _mm_set1_epi32(weights[p])));
  }
}

// Sixteen elements down two rows as the library's own vector code rounds
// them: each row to 16 bits, the high half of its product with the weight,
// the sum rounded off by two bits.
int downElementsVector(const std::int32_t* upper, const std::int32_t* lower, int w0, int w1, int elements,
                       std::uint8_t* out) {
  const __m128i weight0 = _mm_set1_epi16(static_cast<short>(w0));
  const __m128i weight1 = _mm_set1_epi16(static_cast<short>(w1));
  const __m128i two = _mm_set1_epi16(2);
  auto words = [](const std::int32_t* row) {
    // The shift makes the values fit a signed word, so the pack doesn't clip: at most 255 * 2048 =
    // 522240, and 522240 >> 4 = 32640.
    const __m128i a = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), 4);
    const __m128i b = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4)), 4);
    return _mm_packs_epi32(a, b);
  };
  int x = 0;
  for (; x + 16 <= elements; x += 16) {
    const __m128i low = _mm_add_epi16(_mm_mulhi_epi16(words(upper + x), weight0),
                                      _mm_mulhi_epi16(words(lower + x), weight1));
    const __m128i high = _mm_add_epi16(_mm_mulhi_epi16(words(upper + x + 8), weight0),
                                       _mm_mulhi_epi16(words(lower + x + 8), weight1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(low, two), 2),
                                      _mm_srai_epi16(_mm_add_epi16(high, two), 2)));
  }
  // The number of elements done, a multiple of 16; the caller's plain loop finishes the rest with
  // the same arithmetic.
  return x;
}

}  // namespace

std::vector<ReductionKernel> offeredReductionKernels() {
  std::vector<ReductionKernel> kernels;
  for (ReductionKernel kernel : {ReductionKernel::kPlain, ReductionKernel::kVector}) {
    if (offered(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

BandReduction::BandReduction(cv::Size frame, int type, cv::Size size, double fx, double fy)
    : BandReduction(frame, type, size, fx, fy, fastestOffered()) {}

// Each early return before a mode is set leaves Mode::none, which reproducesResize reports as
// false. A kernel this CPU doesn't offer falls back to the plain one.
BandReduction::BandReduction(cv::Size frame, int type, cv::Size size, double fx, double fy, ReductionKernel kernel)
    : kernel_(offered(kernel) ? kernel : ReductionKernel::kPlain), frame_(frame), channels_(CV_MAT_CN(type)) {
  if (CV_MAT_DEPTH(type) != CV_8U || (channels_ != 1 && channels_ != 3 && channels_ != 4)) return;
  if (frame.width <= 0 || frame.height <= 0) return;
  // The reduced size and the factors as resize settles them from its arguments.
  if (size.empty()) {
    // The negated comparisons refuse NaN as well as zero and negative factors.
    if (!(fx > 0) || !(fy > 0)) return;
    size = cv::Size(cv::saturate_cast<int>(frame.width * fx), cv::saturate_cast<int>(frame.height * fy));
    if (size.empty()) return;
  } else {
    // With a size given, the factors passed in are ignored and derived from the two sizes.
    fx = static_cast<double>(size.width) / frame.width;
    fy = static_cast<double>(size.height) / frame.height;
  }
  reduced_ = size;
  if (size == frame) {
    mode_ = Mode::copy;
    return;
  }
  // The inner resize sizes its work from the factors once more.
  if (cv::Size(cv::saturate_cast<int>(frame.width * fx), cv::saturate_cast<int>(frame.height * fy)) != size) return;

  const int cn = channels_;
  const int elements = size.width * cn;
  const double scaleX = 1. / fx;
  const double scaleY = 1. / fy;
  const int wholeX = cv::saturate_cast<int>(scaleX);
  const int wholeY = cv::saturate_cast<int>(scaleY);
  // Both scales must be whole to within DBL_EPSILON: 1920 x 1080 to 960 x 540 gives 2 and 2 and
  // takes the mean, while 1920 to 961 across stays bilinear.
  const bool wholeFactors = std::abs(scaleX - wholeX) < DBL_EPSILON && std::abs(scaleY - wholeY) < DBL_EPSILON;
  sourceOffset_.resize(static_cast<std::size_t>(elements));
  rowNeeded_.assign(static_cast<std::size_t>(frame.height), 0);
  topRow_.resize(static_cast<std::size_t>(size.height));
  bottomRow_.resize(static_cast<std::size_t>(size.height));

  if (wholeFactors && wholeX == 2 && wholeY == 2) {
    // Halving both ways is the 2 x 2 mean: four pixels summed and rounded,
    // or, at an odd border, the pixels there divided by their number.
    mode_ = Mode::mean;
    meanColumns_.resize(static_cast<std::size_t>(elements));
    meanEnd_ = (frame.width / 2) * cn;
    for (int x = 0; x < elements; ++x) {
      const int channel = x % cn;
      // Doubles the pixel but not the channel: with three channels, element 4 is channel 1 of
      // pixel 1 and starts from element 7, channel 1 of pixel 2.
      sourceOffset_[x] = 2 * (x - channel) + channel;
      // A width of 7 halved to 4 leaves the last reduced pixel one frame column, so its right
      // neighbour must not be read.
      meanColumns_[x] = sourceOffset_[x] + cn < frame.width * cn ? 2 : 1;
    }
    for (int y = 0; y < size.height; ++y) {
      topRow_[y] = std::min(2 * y, frame.height - 1);
      bottomRow_[y] = std::min(2 * y + 1, frame.height - 1);
      rowNeeded_[topRow_[y]] = 1;
      rowNeeded_[bottomRow_[y]] = 1;
    }
    return;
  }

  mode_ = Mode::bilinear;
  weights_.resize(static_cast<std::size_t>(2 * elements));
  int bilinearPixels = size.width;
  for (int dx = 0; dx < size.width; ++dx) {
    // Maps pixel centres: at a scale of 2.5, reduced pixel 0 falls at 0.5 * 2.5 - 0.5 = 0.75, so
    // it takes frame pixels 0 and 1 with weights 512 and 1536 of 2048.
    float f = static_cast<float>((dx + 0.5) * scaleX - 0.5);
    int sx = cvFloor(f);
    f -= sx;
    // Happens when enlarging: a scale of 0.5 puts pixel 0 at -0.25, left of the frame, so the
    // first column is taken alone.
    if (sx < 0) {
      f = 0;
      sx = 0;
    }
    if (sx + 1 >= frame.width) {
      // sx never decreases, so from the first such pixel on, all lack a right neighbour; acrossRow
      // must not read a pair for them.
      bilinearPixels = std::min(bilinearPixels, dx);
      if (sx >= frame.width - 1) {
        f = 0;
        sx = frame.width - 1;
      }
    }
    const float across[2] = {1.f - f, f};
    for (int c = 0; c < cn; ++c) {
      const int x = dx * cn + c;
      sourceOffset_[x] = sx * cn + c;
      weights_[2 * x] = cv::saturate_cast<std::int16_t>(across[0] * kWeightOne);
      weights_[2 * x + 1] = cv::saturate_cast<std::int16_t>(across[1] * kWeightOne);
    }
  }
  bilinearEnd_ = bilinearPixels * cn;
  if (cn == 3) {
    pixelOffset_.resize(static_cast<std::size_t>(bilinearPixels));
    pixelWeights_.resize(static_cast<std::size_t>(bilinearPixels));
    // The shuffle loads 8 bytes though a pair has 6, so even a pair inside the row may be too near
    // its end. Offsets never decrease, so the pixels that fit form one stretch from the left.
    shuffledEnd_ = 0;
    for (int dx = 0; dx < bilinearPixels; ++dx) {
      pixelOffset_[dx] = sourceOffset_[3 * dx];
      const auto first = static_cast<std::uint16_t>(weights_[6 * dx]);
      const auto second = static_cast<std::uint16_t>(weights_[6 * dx + 1]);
      // The left pixel's weight goes in the low half, where the multiply-add meets the left
      // pixel's word: 512 and 1536 pack as 1536 << 16 | 512.
      pixelWeights_[dx] = static_cast<std::int32_t>(first | static_cast<std::uint32_t>(second) << 16);
      // Eight bytes are read from the pair's first.
      if (pixelOffset_[dx] + 8 <= frame.width * cn) shuffledEnd_ = dx + 1;
    }
  }
  rowWeights_.resize(static_cast<std::size_t>(2 * size.height));
  for (int dy = 0; dy < size.height; ++dy) {
    float f = static_cast<float>((dy + 0.5) * scaleY - 0.5);
    const int sy = cvFloor(f);
    f -= sy;
    // Rows above or below the frame are its first or last; the weights stay.
    topRow_[dy] = std::clamp(sy, 0, frame.height - 1);
    // bottomRow_ never decreases from one reduced row to the next, which addRows needs to finish
    // them in order in a single pass.
    bottomRow_[dy] = std::clamp(sy + 1, 0, frame.height - 1);
    rowWeights_[2 * dy] = cv::saturate_cast<std::int16_t>((1.f - f) * kWeightOne);
    rowWeights_[2 * dy + 1] = cv::saturate_cast<std::int16_t>(f * kWeightOne);
    rowNeeded_[topRow_[dy]] = 1;
    rowNeeded_[bottomRow_[dy]] = 1;
  }
}

// Keeps the address of reduced, which must stay alive and keep its buffer until the last addRows.
// Setting both slots to -1 keeps rows of an earlier frame from passing for rows of this one.
void BandReduction::start(cv::Mat& reduced) {
  out_ = &reduced;
  nextFrameRow_ = 0;
  nextReducedRow_ = 0;
  acrossRow_[0] = acrossRow_[1] = -1;
  if (mode_ == Mode::none) return;
  reduced.create(reduced_, CV_8UC(channels_));
  // One element more: the vector kernel writes a word past each pixel.
  const auto elements = static_cast<std::size_t>(reduced_.width * channels_) + 1;
  for (auto& row : across_) row.resize(elements);
}

// Can turn true before the frame's last rows: 5 rows halved to 2 never read the fifth.
bool BandReduction::complete() const { return mode_ != Mode::none && nextReducedRow_ == reduced_.height; }

void BandReduction::acrossRow(const std::uint8_t* row, std::int32_t* out) const {
  const int elements = reduced_.width * channels_;
  if (mode_ == Mode::mean) {
    for (int x = 0; x < elements; ++x) {
      const std::uint8_t* s = row + sourceOffset_[x];
      out[x] = meanColumns_[x] == 2 ? s[0] + s[channels_] : s[0];
    }
    return;
  }
  const int cn = channels_;
  int x = 0;
  if (kernel_ == ReductionKernel::kVector && cn == 3) {
    acrossPixelsShuffled(row, pixelOffset_.data(), pixelWeights_.data(), shuffledEnd_, out);
    x = 3 * shuffledEnd_;
  }
  for (; x < bilinearEnd_; ++x) {
    const std::uint8_t* s = row + sourceOffset_[x];
    out[x] = s[0] * weights_[2 * x] + s[cn] * weights_[2 * x + 1];
  }
  // At the right border the pixel stands alone, multiplied by 2048 to match the scale of the
  // weighted sums.
  for (; x < elements; ++x) out[x] = row[sourceOffset_[x]] * kWeightOne;
}

void BandReduction::downRows(int reducedRow, std::uint8_t* out) const {
  const int elements = reduced_.width * channels_;
  const int top = topRow_[reducedRow];
  const int bottom = bottomRow_[reducedRow];
  // Relies on addRows having both rows in the slots: a row not in slot 0 is taken to be in slot 1.
  // When top and bottom are the same row, both pointers share a slot.
  const std::int32_t* upper = across_[acrossRow_[0] == top ? 0 : 1].data();
  const std::int32_t* lower = across_[acrossRow_[0] == bottom ? 0 : 1].data();
  if (mode_ == Mode::mean) {
    const int rows = bottom > top ? 2 : 1;
    const int rounded = rows == 2 ? meanEnd_ : 0;
    int x = 0;
    // Adding 2 before the shift rounds to nearest: 10, 11, 12 and 12 sum to 45, and 47 >> 2 = 11.
    for (; x < rounded; ++x) out[x] = static_cast<std::uint8_t>((upper[x] + lower[x] + 2) >> 2);
    for (; x < elements; ++x) {
      const int sum = rows == 2 ? upper[x] + lower[x] : upper[x];
      // Divides by the pixels really summed, 2 along one border and 1 in the corner where both
      // borders meet.
      out[x] = cv::saturate_cast<std::uint8_t>(static_cast<float>(sum) / (meanColumns_[x] * rows));
    }
    return;
  }
  // The library's rounding: each weighted row to 16 bits and scaled down on
  // its own, then the sum rounded to 8 bits.
  const int w0 = rowWeights_[2 * reducedRow];
  const int w1 = rowWeights_[2 * reducedRow + 1];
  int x = kernel_ == ReductionKernel::kVector ? downElementsVector(upper, lower, w0, w1, elements, out) : 0;
  for (; x < elements; ++x) {
    // White stays white: 522240 >> 4 = 32640, times 2048 and >> 16 gives 1020, and (1020 + 2) >> 2
    // = 255. Each product is cut on its own, so merging the two shifts could change the result.
    out[x] = static_cast<std::uint8_t>((((w0 * (upper[x] >> 4)) >> 16) + ((w1 * (lower[x] >> 4)) >> 16) + 2) >> 2);
  }
}

void BandReduction::addRows(const cv::Mat& rows) {
  if (mode_ == Mode::none || out_ == nullptr) return;
  CV_Assert(rows.cols == frame_.width && rows.channels() == channels_ && rows.depth() == CV_8U);
  // The frame row carries over from band to band, so bands must come in order and without gaps;
  // rows past the frame's height are ignored.
  for (int r = 0; r < rows.rows && nextFrameRow_ < frame_.height; ++r, ++nextFrameRow_) {
    const std::uint8_t* row = rows.ptr<std::uint8_t>(r);
    if (mode_ == Mode::copy) {
      std::memcpy(out_->ptr(nextFrameRow_), row, static_cast<std::size_t>(frame_.width * channels_));
      nextReducedRow_ = nextFrameRow_ + 1;
      continue;
    }
    // A strong reduction skips rows: at a scale of 4, reduced row 0 falls at 1.5 and reads rows 1
    // and 2, so rows 0 and 3 cost nothing.
    if (!rowNeeded_[nextFrameRow_]) continue;
    // The older of the two rows kept gives way.
    const int slot = acrossRow_[0] < acrossRow_[1] ? 0 : 1;
    acrossRow(row, across_[slot].data());
    acrossRow_[slot] = nextFrameRow_;
    // A loop because, when enlarging, several reduced rows can end on one frame row. Their top row
    // is this row or the one before it, so it is still in a slot.
    while (nextReducedRow_ < reduced_.height && bottomRow_[nextReducedRow_] == nextFrameRow_) {
      downRows(nextReducedRow_, out_->ptr(nextReducedRow_));
      ++nextReducedRow_;
    }
  }
}

// Takes only reductions that reproducesResize accepts, and a positive bandRows; otherwise the
// assertion throws. The last band may be shorter than the others.
void reduceInBands(const cv::Mat& frame, cv::Mat& reduced, cv::Size size, double fx, double fy, int bandRows,
                   ReductionKernel kernel) {
  BandReduction reduction(frame.size(), frame.type(), size, fx, fy, kernel);
  CV_Assert(reduction.reproducesResize() && bandRows > 0);
  reduction.start(reduced);
  for (int y = 0; y < frame.rows; y += bandRows) {
    reduction.addRows(frame.rowRange(y, std::min(frame.rows, y + bandRows)));
  }
  CV_Assert(reduction.complete());
}

}  // namespace shotscene_internal
