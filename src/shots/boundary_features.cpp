/*
 * Sorts the wanted positions into those whose kept features can be shared and those that must be
 * computed, then fills the second group in a single pass over the video.
 */
#include "shots/boundary_features.h"

#include <mutex>

#include "video/frame_positions.h"

std::map<int, SharedFeatures> boundaryFeatures(const std::string& videoPath, const FrameStore& store,
                                               int frameCount, const std::vector<int>& positions,
                                               bool downscale, float factor) {
  std::map<int, SharedFeatures> found;
  std::vector<int> missing;
  for (int position : positions) {
    // The range tests come first because position indexes store.samples.
    if (position < 0 || position >= frameCount || !store.samples[position].readable) continue;
    auto kept = store.features.find(position);
    if (store.pairFeaturesServeBoundaries && kept != store.features.end()) {
      found[position] = kept->second;
    } else {
      missing.push_back(position);
    }
  }
  if (missing.empty()) return found;
  std::mutex lock;
  forEachFrameAt(videoPath, missing, [&](int position, const cv::Mat& frame) {
    if (frame.empty()) return;
    // Each call makes its own detector, so the calls share only found, and the lock is held just
    // for that write, not for the costly feature computation.
    cv::Ptr<cv::ORB> detector = createFrameDetector();
    auto features = std::make_shared<const FrameFeatures>(
        computeFrameFeatures(frame, downscale, factor, factor, *detector));
    std::lock_guard<std::mutex> guard(lock);
    found[position] = std::move(features);
  });
  return found;
}
