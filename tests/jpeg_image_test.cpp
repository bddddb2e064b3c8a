// Keyframe images and thumbnails are encoded by libjpeg itself: the bytes
// must be those OpenCV's imwrite gives the same frame, at every size the
// tests and the corpus use, from real decoded frames.
#include "output/jpeg_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

// Real camera-like content: ffmpeg's moving test picture, decoded from H.264.
const std::vector<cv::Mat>& realFrames() {
  static const std::vector<cv::Mat> frames =
      decodedSourceFrames({"testsrc2=s=1920x1080", "mandelbrot=s=1920x1080"}, 2);
  return frames;
}

std::string imwriteBytes(const cv::Mat& frame, int quality) {
  std::vector<uchar> bytes;
  EXPECT_TRUE(cv::imencode(".jpg", frame, bytes, {cv::IMWRITE_JPEG_QUALITY, quality}));
  return std::string(bytes.begin(), bytes.end());
}

class JpegBytes : public ::testing::TestWithParam<cv::Size> {};

}  // namespace

TEST_P(JpegBytes, AreThoseOfImwriteAtEveryQualityTheRunUses) {
  const cv::Size size = GetParam();
  for (const cv::Mat& source : realFrames()) {
    cv::Mat frame;
    if (size.width <= source.cols && size.height <= source.rows) {
      frame = source(cv::Rect(cv::Point(0, 0), size)).clone();
    } else {
      cv::resize(source, frame, size, 0, 0, cv::INTER_AREA);
    }
    // A view into a wider picture, rows padded, as the converter hands frames out.
    const cv::Mat view = cv::Mat(frame.rows, frame.cols + 5, CV_8UC3, cv::Scalar(0, 0, 255))(
        cv::Rect(0, 0, frame.cols, frame.rows));
    frame.copyTo(view);
    for (int quality : {kKeyframeJpegQuality, 70}) {
      std::string ours;
      ASSERT_TRUE(encodeJpeg(frame, quality, ours));
      EXPECT_EQ(ours, imwriteBytes(frame, quality)) << size << " at quality " << quality;
      std::string fromView;
      ASSERT_TRUE(encodeJpeg(view, quality, fromView));
      EXPECT_EQ(fromView, ours) << size << ": a padded view encodes as the picture";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, JpegBytes, ::testing::Values(
    cv::Size(1, 1), cv::Size(2, 1), cv::Size(1, 3), cv::Size(7, 5), cv::Size(31, 7), cv::Size(65, 7),
    cv::Size(160, 96), cv::Size(160, 120), cv::Size(200, 120), cv::Size(256, 144), cv::Size(320, 180),
    cv::Size(320, 240), cv::Size(322, 182), cv::Size(333, 77), cv::Size(336, 190), cv::Size(352, 288),
    cv::Size(512, 288), cv::Size(640, 200), cv::Size(640, 360), cv::Size(720, 576), cv::Size(1280, 720),
    cv::Size(1920, 1080), cv::Size(4000, 3)));

TEST(JpegImage, RefusesWhatIsNoEightBitColourPicture) {
  std::string bytes = "left over";
  EXPECT_FALSE(encodeJpeg(cv::Mat(), kKeyframeJpegQuality, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(encodeJpeg(cv::Mat(4, 4, CV_8UC1, cv::Scalar(9)), kKeyframeJpegQuality, bytes));
  EXPECT_FALSE(encodeJpeg(cv::Mat(4, 4, CV_16UC3, cv::Scalar(9, 9, 9)), kKeyframeJpegQuality, bytes));
  // Wider than a JPEG frame header can say: libjpeg refuses, and the encode says so.
  EXPECT_FALSE(encodeJpeg(cv::Mat(1, 70000, CV_8UC3, cv::Scalar(1, 2, 3)), kKeyframeJpegQuality, bytes));
  EXPECT_TRUE(bytes.empty());
}
