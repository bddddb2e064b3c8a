#pragma once
// A window of frames -> whether a change front travels along the frame
// diagonal at a steady speed (a wipe), seen as a slanted line in the time
// slice of the diagonal.
#include <opencv2/core.hpp>

#include "shots/window_samples.h"

namespace shotscene_internal {

// Over the samples of frames firstPosition .. endPosition - 1 (0-based): row k
// of the slice holds the grey values along the diagonal of frame k, one for
// every third row. False for fewer than two frames or a geometry without a
// frame size.
bool hasSlantedSliceLine(const WindowGeometry& geometry, const WindowFrameAt& frameAt,
                         int firstPosition, int endPosition);

struct SliceDifferences {
  cv::Mat differences;  // (rows - 1) x columns, CV_8UC1: |row k + 1 - row k|
  float mean = 0;       // sum of the differences over the slice's rows x columns cells
};

// slice: CV_8UC1 with at least two rows; left unchanged.
SliceDifferences sliceRowDifferences(const cv::Mat& slice);

// Sample standard deviation (n - 1) of the differences around the slice mean.
float differenceSpread(const cv::Mat& differences, float mean);

// A segment (x1, y1, x2, y2) of the enlarged change mask whose slope lies
// strictly between 0.05 and 0.5: the front moves, neither everywhere at
// once (flat) nor in place (steep). Vertical segments never count.
bool isSlantedSegment(const cv::Vec4i& segment);

}  // namespace shotscene_internal
