/*
 * Runs one pass over the wanted frames of a video, counting colours, staging named images and
 * writing drafts as each position asks. runPass merges the three request lists into one map by
 * position, and the callback given to readAnalysedFrames does the work for each frame, adding to a
 * shared result under a lock. Both public pass functions go through it. nameDraftedImages comes
 * after the pass, once names are known, and uses the drafts and failures it recorded.
 */
#include "output/keyframe_writer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "output/jpeg_image.h"
#include "records/stage_clocks.h"

namespace {

// What the pass does at one position.
struct PositionWork {
  // Points into the request's own map, so the request must stay alive and unchanged during the
  // pass.
  const std::vector<std::string>* names = nullptr;  // images named now
  bool colours = false;
  bool draft = false;

  // Counts what progress is told: two names and a draft make 3, and a position wanted only for
  // colours makes 0.
  long images() const { return static_cast<long>(names ? names->size() : 0) + (draft ? 1 : 0); }
};

// Positions finish on several threads at once; the count told only grows.
class ImagesDone {
 public:
  ImagesDone(const ImageProgress& progress, long total) : progress_(progress), total_(total) {
    if (progress_) progress_(0, total_);
  }
  void add(long images) {
    // Counted before the lock is taken, so threads may reach the lock out of order. If one thread
    // brings the count to 3 and another to 5, and 5 is told first, the 3 is dropped by the check
    // against told_.
    const long now = done_.fetch_add(images) + images;
    if (!progress_ || images == 0) return;
    std::lock_guard<std::mutex> guard(telling_);
    if (now <= told_) return;
    told_ = now;
    progress_(now, total_);
  }

 private:
  // A reference, so the caller's callback must outlive this object.
  const ImageProgress& progress_;
  long total_;
  std::atomic<long> done_{0};
  std::mutex telling_;
  long told_ = 0;
};

KeyframePass runPass(const AnalysedVideo& video, const KeyframePassRequest& request, ResultSet& results,
                     const ImageProgress& progress, const std::function<bool()>& stop) {
  // Keyed by position, so a frame in several lists is asked for once, and the positions come out
  // ascending.
  std::map<int, PositionWork> work;
  for (const auto& entry : request.images) work[entry.first].names = &entry.second;
  for (int position : request.colourPositions) work[position].colours = true;
  for (int position : request.draftPositions) work[position].draft = true;
  std::vector<int> positions;
  long total = 0;
  for (const auto& entry : work) {
    positions.push_back(entry.first);
    total += entry.second.images();
  }
  ImagesDone done(progress, total);

  KeyframePass result;
  std::mutex lock;  // the pass's result
  result.read.standing = readAnalysedFrames(video, positions, [&](int position, const cv::Mat& frame) {
    // The map is not changed while the pass runs, so threads read it without the lock.
    const PositionWork& asked = work.at(position);
    if (frame.empty()) {
      {
        std::lock_guard<std::mutex> hold(lock);
        result.read.unreadablePositions.push_back(position);
      }
      // An unreadable frame's images count as done, so that the total can still be reached.
      done.add(asked.images());
      return;
    }
    if (asked.colours) {
      SignatureCounts counts;
      {
        StageClock clock(RunStage::colourCounts);
        counts = frameSignatureCounts(frame);
      }
      // Held only to store the counts; the counting itself runs outside the lock, so frames can be
      // counted in parallel.
      std::lock_guard<std::mutex> hold(lock);
      result.colours[position] = counts;
    }
    // Frames wanted only for their colours end here and are not encoded.
    if (asked.images() == 0) return;
    StageClock clock(RunStage::imageEncode);
    // Once one result is lost the set is not placed: nothing more to encode.
    if (results.failed()) return;
    std::string bytes;
    if (!encodeJpeg(frame, kKeyframeJpegQuality, bytes)) {
      results.fail(asked.names ? asked.names->front() : request.draftFolder, "cannot be encoded as JPEG");
      return;
    }
    if (asked.names) {
      for (const std::string& name : *asked.names) {
        // Leaves without telling progress, so the count stays short of the total once a result is
        // lost.
        if (!results.stage(name, bytes)) return;
      }
    }
    if (asked.draft) {
      // The same frame's image for a name still to come: its bytes, not a second encode.
      std::string why;
      const int draft = results.stageDraft(request.draftFolder, bytes, &why);
      std::lock_guard<std::mutex> hold(lock);
      if (draft >= 0) {
        result.drafts[position] = draft;
      } else {
        // The reason is kept by position, for nameDraftedImages to report under the image's real
        // name.
        result.draftFailures[position] = why;
      }
    }
    done.add(asked.images());
  }, stop);
  // Threads add positions in the order they finish, so the ascending order has to be made here.
  std::sort(result.read.unreadablePositions.begin(), result.read.unreadablePositions.end());
  return result;
}

}  // namespace

ImagesRead writeFramesAsImages(const AnalysedVideo& video, const PendingImages& fileNamesAt,
                               ResultSet& results, const ImageProgress& progress,
                               const std::function<bool()>& stop) {
  KeyframePassRequest request;
  request.images = fileNamesAt;
  return runPass(video, request, results, progress, stop).read;
}

KeyframePass runKeyframePass(const AnalysedVideo& video, const KeyframePassRequest& request,
                             ResultSet& results, const ImageProgress& progress, const RunStop* stop) {
  return runPass(video, request, results, progress, [stop] { return stopAsked(stop); });
}

// Sorts the images by what the pass did with their frame. If 10 was drafted, 20 was unreadable and
// 30 was in neither group, only 30 stays in images.
bool nameDraftedImages(ResultSet& results, const KeyframePass& pass, PendingImages& images) {
  const std::set<int> unreadable(pass.read.unreadablePositions.begin(), pass.read.unreadablePositions.end());
  PendingImages notDrafted;
  for (const auto& entry : images) {
    auto failed = pass.draftFailures.find(entry.first);
    if (failed != pass.draftFailures.end()) return results.fail(entry.second.front(), failed->second);
    auto draft = pass.drafts.find(entry.first);
    if (draft == pass.drafts.end()) {
      // A frame the pass could not read has no image, as in any image pass.
      if (!unreadable.count(entry.first)) notDrafted.insert(entry);
      continue;
    }
    for (const std::string& name : entry.second) {
      if (!results.nameDraft(draft->second, name)) return false;
    }
  }
  // Replaced only after the whole loop, so an early return leaves the caller's images as they
  // were, even if some drafts are already named.
  images = std::move(notDrafted);
  return true;
}
