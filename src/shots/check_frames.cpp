/*
 * Sorts the requested positions into those the store can already serve and those it cannot, then
 * fills the gaps from a single read of the video. Features go into the returned map, whereas
 * window samples go into the store itself, so samples added before a failed read stay there even
 * though no map is returned.
 */
#include "shots/check_frames.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace shotscene_internal {

std::optional<std::map<int, SharedFeatures>> completeCheckFrames(const AnalysedVideo& video, FrameStore& store,
                                                                 const TransitionReads& reads,
                                                                 const FrameReduction& reduction, RunProgress* progress,
                                                                 const RunStop* stop, VideoStanding* standing) {
  std::map<int, SharedFeatures> found;
  std::set<int> missingFeatures;
  std::set<int> missingSamples;
  for (int position : reads.boundaryPositions) {
    if (!frameReadable(store, position)) continue;
    auto kept = store.features.find(position);
    if (store.pairFeaturesServeBoundaries && kept != store.features.end()) {
      found[position] = kept->second;
    } else {
      // Features kept under a different reduction are not comparable, so they are computed anew.
      missingFeatures.insert(position);
    }
  }
  for (int position : reads.samplePositions) {
    if (frameReadable(store, position) && !store.samples.count(position)) missingSamples.insert(position);
  }
  // With nothing missing the video is not read, and progress and standing stay untouched.
  if (missingFeatures.empty() && missingSamples.empty()) return found;

  // The set merges and sorts: a position lacking both features and samples is read and counted
  // once.
  std::set<int> missing = missingFeatures;
  missing.insert(missingSamples.begin(), missingSamples.end());
  const std::vector<int> positions(missing.begin(), missing.end());
  noteFramesReadAgain(progress, static_cast<long>(positions.size()));
  std::mutex lock;
  const VideoStanding read = readAnalysedFrames(video, positions, [&](int position, const cv::Mat& frame) {
    if (frame.empty()) return;
    SharedFeatures features;
    if (missingFeatures.count(position)) {
      // Created per frame, so calls running at the same time share no detector.
      cv::Ptr<cv::ORB> detector = createFrameDetector();
      features = std::make_shared<const FrameFeatures>(
          computeFrameFeatures(frame, reduction.reduced, reduction.checkScale(), reduction.checkScale(), *detector));
    }
    WindowSamples samples;
    const bool wantSamples = missingSamples.count(position) > 0;
    if (wantSamples) samples = sampleWindowFrame(store.geometry, windowGrey(store.geometry, frame));
    // Guards the two maps alone; the costly feature and sample work above runs outside the lock.
    std::lock_guard<std::mutex> guard(lock);
    if (features) found[position] = std::move(features);
    if (wantSamples) store.samples[position] = std::move(samples);
  }, [stop] { return stopAsked(stop); });
  if (standing) *standing = read;
  if (read != VideoStanding::same) return std::nullopt;
  return found;
}

}  // namespace shotscene_internal
