#pragma once
// Generated gradual transitions between two pictures of the same size.
#include <vector>

#include <opencv2/core.hpp>

// `frames` in-between pictures, frame k showing `to` with weight (k + 1) / (frames + 1):
// a cross-fade, or a fade to black when `to` is black. The two pictures themselves
// are not included.
std::vector<cv::Mat> crossFadeFrames(const cv::Mat& from, const cv::Mat& to, int frames);

// `frames` pictures of a straight front, at right angles to the frame diagonal,
// travelling at a steady speed from the top-left corner to the bottom-right one:
// in frame k, `to` covers the pixels with x / width + y / height below 2 (k + 1) / frames,
// so the last frame shows `to` alone.
std::vector<cv::Mat> diagonalWipeFrames(const cv::Mat& from, const cv::Mat& to, int frames);
