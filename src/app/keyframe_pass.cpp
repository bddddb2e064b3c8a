#include "app/keyframe_pass.h"

#include <mutex>
#include <set>

#include "measures/frame_colours.h"
#include "video/frames_again.h"

KeyframePass runKeyframePass(const VideoOpening& opening, const KeyframePassRequest& request,
                             ResultSet& results, const ImageProgress& progress, RunProgress* run) {
  long total = 0;
  for (const auto& entry : request.images) total += static_cast<long>(entry.second.size());
  std::set<int> positions;
  for (const auto& entry : request.images) positions.insert(entry.first);
  const std::set<int> colourPositions(request.colourPositions.begin(), request.colourPositions.end());
  positions.insert(colourPositions.begin(), colourPositions.end());
  positions.insert(request.draftPositions.begin(), request.draftPositions.end());
  total += static_cast<long>(std::set<int>(request.draftPositions.begin(), request.draftPositions.end()).size());

  ImagesDone done(progress, total);
  KeyframePass pass;
  pass.images = std::make_shared<KeyframeImages>(results, 0, run, [&done](long made) { done.add(made); });
  KeyframeImages& images = *pass.images;
  for (const auto& entry : request.images) images.name(entry.first, entry.second);
  for (int position : request.draftPositions) images.draft(position, request.draftFolder);
  FrameColours colours(run);
  std::mutex lock;
  std::set<int> unreadable;
  FramesAgain frames(opening, nullptr, [&](int position, const cv::Mat& frame) {
    if (frame.empty()) {
      std::lock_guard<std::mutex> guard(lock);
      unreadable.insert(position);
    }
    if (colourPositions.count(position) != 0) colours.count(position, frame);
    images.take(position, frame);
  }, run);
  frames.add(std::vector<int>(positions.begin(), positions.end()));
  pass.read.videoOpened = frames.finish();
  pass.read.unreadablePositions.assign(unreadable.begin(), unreadable.end());
  pass.colours = colours.take();
  return pass;
}

bool nameDraftedImages(const KeyframePass& pass, PendingImages& images) {
  const std::set<int> unreadable(pass.read.unreadablePositions.begin(), pass.read.unreadablePositions.end());
  PendingImages notDrafted;
  for (const auto& entry : images) {
    for (const std::string& name : entry.second) {
      const KeyframeImages::Naming naming = pass.images->give(entry.first, name);
      if (naming == KeyframeImages::Naming::failed) return false;
      if (naming == KeyframeImages::Naming::named) continue;
      // A frame the pass could not read has no image, as in any image pass.
      if (naming == KeyframeImages::Naming::notMade && unreadable.count(entry.first) == 0) {
        notDrafted.insert(entry);
      }
      break;
    }
  }
  images = std::move(notDrafted);
  return true;
}
