#pragma once
// A frame resized as cv::resize(frame, reduced, size, fx, fy, INTER_LINEAR)
// resizes an 8-bit frame, bit for bit, from the frame's rows handed over in
// bands from top to bottom: a row is worked on while it is in cache, and
// only the one or two rows a reduced row still waits for are kept. The
// library's own arithmetic: 11-bit fixed-point coefficients, each row
// interpolated across first, then two such rows down; a reduction by exactly
// two each way is the library's 2 x 2 mean instead.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace shotscene_internal {

// The ways of working: the plain loops, and with the vector instructions
// every x86-64 CPU has and SSSE3's byte shuffle, giving the same bytes.
enum class ReductionKernel { kPlain, kVector };
std::vector<ReductionKernel> offeredReductionKernels();

class BandReduction {
 public:
  // The frame's size and type, and resize's own arguments: with size empty,
  // the reduced size is the frame's times the factors, each side rounded.
  // Without a kernel, the fastest offered.
  BandReduction(cv::Size frame, int type, cv::Size size, double fx, double fy);
  BandReduction(cv::Size frame, int type, cv::Size size, double fx, double fy, ReductionKernel kernel);

  // Whether the reduction is one this gives resize's bytes for: 8-bit
  // frames of one, three or four channels whose reduced size resize accepts.
  bool reproducesResize() const { return mode_ != Mode::none; }
  cv::Size reducedSize() const { return reduced_; }

  // Starts a frame, whose rows go into reduced (allocated to reducedSize).
  void start(cv::Mat& reduced);
  // The next rows of the frame, the frame's width and type.
  void addRows(const cv::Mat& rows);
  // Every row of the frame came in: reduced holds the whole reduction.
  bool complete() const;

 private:
  enum class Mode { none, copy, mean, bilinear };

  void acrossRow(const std::uint8_t* row, std::int32_t* out) const;
  void downRows(int reducedRow, std::uint8_t* out) const;

  Mode mode_ = Mode::none;
  ReductionKernel kernel_;
  cv::Size frame_;
  cv::Size reduced_;
  int channels_ = 0;
  // Across a row, per reduced element (pixel and channel): the frame element
  // it starts from and the two weights, or for the mean, how many frame
  // columns it sums. Elements from bilinearEnd on take their first weight
  // alone, as the right border does.
  std::vector<int> sourceOffset_;
  std::vector<std::int16_t> weights_;
  std::vector<std::uint8_t> meanColumns_;
  int bilinearEnd_ = 0;
  // The vector kernel per reduced pixel of three channels: the frame byte its
  // pair of pixels starts at and the two weights as one word; pixels from
  // shuffledEnd_ on would read past the row's end and take the plain loop.
  std::vector<int> pixelOffset_;
  std::vector<std::int32_t> pixelWeights_;
  int shuffledEnd_ = 0;
  int meanEnd_ = 0;  // elements from here on (and rows of one frame row) average by division
  // Down the frame, per reduced row: its two frame rows and their weights.
  std::vector<int> topRow_;
  std::vector<int> bottomRow_;
  std::vector<std::int16_t> rowWeights_;
  std::vector<std::uint8_t> rowNeeded_;  // per frame row: some reduced row reads it

  // The state of the frame under way: the last two frame rows worked
  // across, by frame row.
  cv::Mat* out_ = nullptr;
  int nextFrameRow_ = 0;
  int nextReducedRow_ = 0;
  std::vector<std::int32_t> across_[2];
  int acrossRow_[2] = {-1, -1};
};

// The whole frame reduced through a BandReduction, bands of bandRows rows at
// a time: for holding the band reduction to resize.
void reduceInBands(const cv::Mat& frame, cv::Mat& reduced, cv::Size size, double fx, double fy, int bandRows,
                   ReductionKernel kernel);

}  // namespace shotscene_internal
