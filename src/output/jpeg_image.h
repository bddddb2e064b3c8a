#pragma once
// One 8-bit BGR picture -> the bytes of a baseline JPEG file at a quality,
// from libjpeg with its defaults (4:2:0, the standard tables scaled by the
// quality): the bytes OpenCV's imwrite gives the same picture.
#include <string>

#include <opencv2/core.hpp>

namespace shotscene_internal {

constexpr int kKeyframeJpegQuality = 95;

// False, with nothing in jpeg, for an empty picture, one that is not 8-bit
// BGR, or one the encoder refuses (a side over 65500 pixels).
bool encodeJpeg(const cv::Mat& bgr, int quality, std::string& jpeg);

}  // namespace shotscene_internal
