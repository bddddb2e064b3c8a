/*
 * Builds test transitions frame by frame as in-memory pictures: a weighted blend, or a moving mask
 * that decides which pixels come from the second picture.
 */
#include "support/transition_frames.h"

std::vector<cv::Mat> crossFadeFrames(const cv::Mat& from, const cv::Mat& to, int frames) {
  std::vector<cv::Mat> result;
  for (int k = 0; k < frames; ++k) {
    // Ten frames give weights 1/11 to 10/11, so neither end picture is repeated.
    const double weight = static_cast<double>(k + 1) / (frames + 1);
    cv::Mat blend;
    cv::addWeighted(from, 1 - weight, to, weight, 0, blend);
    result.push_back(blend);
  }
  return result;
}

std::vector<cv::Mat> diagonalWipeFrames(const cv::Mat& from, const cv::Mat& to, int frames) {
  std::vector<cv::Mat> result;
  for (int k = 0; k < frames; ++k) {
    const double front = 2.0 * (k + 1) / frames;
    cv::Mat mask(from.size(), CV_8UC1);
    for (int y = 0; y < from.rows; ++y) {
      for (int x = 0; x < from.cols; ++x) {
        const double position = static_cast<double>(x) / from.cols + static_cast<double>(y) / from.rows;
        mask.at<unsigned char>(y, x) = position < front ? 255 : 0;
      }
    }
    // Cloned because a plain cv::Mat copy would share, and so overwrite, the pixels of `from`.
    cv::Mat picture = from.clone();
    to.copyTo(picture, mask);
    result.push_back(picture);
  }
  return result;
}
