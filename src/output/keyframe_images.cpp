/*
 * Collects what is wanted of each frame position, then makes it when the frame arrives. Requests
 * gather in asked_ through name, draft and hold; take removes a position's request, encodes the
 * frame and moves the outcome into the result set, drafts_, held_ or unreadable_. give later
 * serves a name from those records without the frame. One lock guards these maps, and it is let go
 * around encoding and staging so that threads can do that work side by side. writeFramesAsImages
 * uses the same path with names alone.
 */
#include "output/keyframe_images.h"

#include <filesystem>
#include <utility>

#include "output/jpeg_image.h"
#include "records/stage_clocks.h"

namespace shotscene_internal {

namespace {

std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

ImagesDone::ImagesDone(ImageProgress progress, long total) : progress_(std::move(progress)), total_(total) {
  if (progress_) progress_(0, total_);
}

// The callback runs under the lock, so two threads cannot report their counts out of order. It
// must not call add itself, since the mutex is not recursive.
void ImagesDone::add(long images) {
  if (!progress_ || images == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  done_ += images;
  progress_(done_, total_);
}

KeyframeImages::KeyframeImages(ResultSet& results, std::size_t heldBytes,
                               std::function<void(long named, long drafted)> madeImages)
    : results_(results), heldBudget_(heldBytes), madeImages_(std::move(madeImages)) {}

void KeyframeImages::name(int position, const std::vector<std::string>& paths) {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string>& names = asked_[position].names;
  names.insert(names.end(), paths.begin(), paths.end());
}

void KeyframeImages::draft(int position, const std::string& folder) {
  std::lock_guard<std::mutex> guard(lock_);
  // A draft already in this folder is not asked for again, so a second pass over the frame makes
  // no duplicate.
  if (drafts_.count({position, folder}) == 0) asked_[position].draftFolders.insert(folder);
}

void KeyframeImages::hold(int position) {
  std::lock_guard<std::mutex> guard(lock_);
  if (held_.count(position) == 0) asked_[position].hold = true;
}

// A position asked with an empty list of names and nothing else has an entry but no images, so the
// answer is false for it.
bool KeyframeImages::wants(int position) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto asked = asked_.find(position);
  return asked != asked_.end() && (imagesOf(asked->second) > 0 || asked->second.hold);
}

// A failed draft counts as made too: give can answer from the recorded reason, and handing the
// frame over again is not needed.
bool KeyframeImages::made(int position, const std::string& folder) const {
  std::lock_guard<std::mutex> guard(lock_);
  return drafts_.count({position, folder}) != 0 || draftFailures_.count({position, folder}) != 0 ||
         held_.count(position) != 0;
}

long KeyframeImages::imagesOf(const Asked& asked) const {
  return static_cast<long>(asked.names.size() + asked.draftFolders.size());
}

// A position nobody asked about is ignored, and is not recorded as unreadable even when its frame
// is empty.
void KeyframeImages::take(int position, const cv::Mat& frame) {
  Asked asked;
  {
    // What it is asked for now is made now, once.
    std::lock_guard<std::mutex> guard(lock_);
    auto found = asked_.find(position);
    if (found == asked_.end()) return;
    // Request and entry leave the map in one locked step, so a second thread with the same
    // position finds nothing and the images are not made twice.
    asked = std::move(found->second);
    asked_.erase(found);
    if (frame.empty()) unreadable_.insert(position);
  }
  const long images = imagesOf(asked);
  // Reports the counts as asked, so two names and one draft folder give (2, 1). A frame asked only
  // to be held reports nothing, and the returns on a lost result skip the report.
  const auto tell = [&] {
    if (madeImages_ && images > 0) {
      madeImages_(static_cast<long>(asked.names.size()), static_cast<long>(asked.draftFolders.size()));
    }
  };
  if (frame.empty()) {
    tell();
    return;
  }
  if (images == 0 && !asked.hold) return;
  StageClock clock(RunStage::imageEncode);
  // Once one result is lost the set is not placed: nothing more to encode.
  if (results_.failed()) return;
  std::string bytes;
  if (!encodeJpeg(frame, kKeyframeJpegQuality, bytes)) {
    // The problem is reported under a name, or else a draft folder; a frame that was only to be
    // held has neither, so the text is empty.
    const std::string name = !asked.names.empty()          ? asked.names.front()
                             : !asked.draftFolders.empty() ? *asked.draftFolders.begin()
                                                           : std::string();
    results_.fail(name, "cannot be encoded as JPEG");
    return;
  }
  for (const std::string& name : asked.names) {
    if (!results_.stage(name, bytes)) return;
  }
  for (const std::string& folder : asked.draftFolders) {
    // The same frame's image for a name still to come: its bytes, not a second encode.
    std::string why;
    const int draft = results_.stageDraft(folder, bytes, &why);
    std::lock_guard<std::mutex> guard(lock_);
    if (draft >= 0) {
      drafts_[{position, folder}] = draft;
    } else {
      draftFailures_[{position, folder}] = why;
    }
  }
  if (asked.hold) {
    std::lock_guard<std::mutex> guard(lock_);
    // Bytes over the budget are dropped without an error, and give then answers notMade unless a
    // draft serves. With a budget of 0 nothing is held, as encoded bytes are not empty here.
    if (heldBytes_ + bytes.size() <= heldBudget_) {
      heldBytes_ += bytes.size();
      held_[position] = std::move(bytes);
    }
  }
  tell();
}

// Looks for a recorded failure first, then a draft in the folder of the path, then held bytes.
// What is needed is copied before the lock is released, because other threads may change the maps
// while the result set is called.
KeyframeImages::Naming KeyframeImages::give(int position, const std::string& path) {
  const std::pair<int, std::string> key{position, folderOf(path)};
  std::unique_lock<std::mutex> guard(lock_);
  auto failed = draftFailures_.find(key);
  if (failed != draftFailures_.end()) {
    const std::string why = failed->second;
    guard.unlock();
    results_.fail(path, why);
    return Naming::failed;
  }
  auto draft = drafts_.find(key);
  if (draft != drafts_.end()) {
    const int staged = draft->second;
    guard.unlock();
    return results_.nameDraft(staged, path) ? Naming::named : Naming::failed;
  }
  auto held = held_.find(position);
  if (held != held_.end()) {
    const std::string bytes = held->second;
    guard.unlock();
    return results_.stage(path, bytes) ? Naming::named : Naming::failed;
  }
  // Nothing can be given now: an unreadable frame is final for the caller, while notMade asks for
  // the frame again.
  return unreadable_.count(position) != 0 ? Naming::unreadable : Naming::notMade;
}

std::vector<int> KeyframeImages::unreadablePositions() const {
  std::lock_guard<std::mutex> guard(lock_);
  return std::vector<int>(unreadable_.begin(), unreadable_.end());
}

ImagesRead writeFramesAsImages(const AnalysedVideo& video, const PendingImages& fileNamesAt,
                               ResultSet& results, const ImageProgress& progress, const std::function<bool()>& stop) {
  long total = 0;
  for (const auto& entry : fileNamesAt) total += static_cast<long>(entry.second.size());
  ImagesDone done(progress, total);
  // done is declared before images, so the reference in the callback stays valid as long as images
  // can call it.
  KeyframeImages images(results, 0, [&done](long named, long) { done.add(named); });
  std::vector<int> positions;
  for (const auto& entry : fileNamesAt) {
    images.name(entry.first, entry.second);
    positions.push_back(entry.first);
  }
  ImagesRead read;
  read.standing = readAnalysedFrames(video, positions, [&](int position, const cv::Mat& frame) {
    images.take(position, frame);
  }, stop);
  read.unreadablePositions = images.unreadablePositions();
  return read;
}

}  // namespace shotscene_internal
