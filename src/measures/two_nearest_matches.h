#pragma once
// Query descriptors + training descriptors -> the two nearest training
// descriptors of every query by Hamming distance: the lists that
// cv::BFMatcher(NORM_HAMMING).knnMatch(query, train, matches, 2) gives,
// nearest first and, among equal distances, the lower training index first.
#include <vector>

#include <opencv2/core.hpp>

namespace shotscene_internal {

struct TwoNearest {
  int count = 0;         // 2, or fewer when the training set has fewer rows
  cv::DMatch match[2];  // queryIdx, trainIdx, imgIdx 0 and the distance, as knnMatch fills them
};

// One entry per query row; none for an empty query. Rows of 8-bit descriptors
// of equal length; anything else is handed to cv::BFMatcher as it is.
std::vector<TwoNearest> twoNearestMatches(const cv::Mat& query, const cv::Mat& train);

// The ways of computing it: the plain loop, and the faster ones the CPU may
// offer, all giving the same matches. twoNearestMatches takes the fastest offered.
enum class MatchKernel { kPlain, kPopcount, kAvx2, kAvx512 };
std::vector<MatchKernel> offeredMatchKernels();
const char* matchKernelName(MatchKernel kernel);
std::vector<TwoNearest> twoNearestMatches(const cv::Mat& query, const cv::Mat& train,
                                          MatchKernel kernel);

}  // namespace shotscene_internal
