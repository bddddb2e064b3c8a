#include "shots/frame_store.h"

#include <opencv2/imgproc.hpp>

namespace shotscene_internal {

bool frameReadable(const FrameStore& store, int position) {
  return position >= 0 && position < static_cast<int>(store.colours.readableFrames.size()) &&
         store.colours.readableFrames[position] != 0;
}

bool floatFactorReducesAlike(int width, int height, double scale) {
  // A factor a float holds exactly (1 when frames are not reduced) is the same factor.
  if (width <= 0 || height <= 0 || static_cast<float>(scale) == scale) return true;
  // Noise over the whole frame exercises every interpolation coefficient.
  cv::Mat noise(height, width, CV_8UC3);
  cv::RNG random(0x5eed);
  random.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat byDouble;
  cv::Mat byFloat;
  const double floatScale = static_cast<float>(scale);
  reduceFrame(noise, byDouble, scale, scale);
  reduceFrame(noise, byFloat, floatScale, floatScale);
  return byDouble.size() == byFloat.size() && cv::norm(byDouble, byFloat, cv::NORM_INF) == 0;
}

}  // namespace shotscene_internal
