#include "output/keyframe_writer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "output/jpeg_image.h"

namespace {

// What the pass does at one position.
struct PositionWork {
  const std::vector<std::string>* names = nullptr;  // images named now
  bool colours = false;
  bool draft = false;

  long images() const { return static_cast<long>(names ? names->size() : 0) + (draft ? 1 : 0); }
};

// Positions finish on several threads at once; the count told only grows.
class ImagesDone {
 public:
  ImagesDone(const ImageProgress& progress, long total) : progress_(progress), total_(total) {
    if (progress_) progress_(0, total_);
  }
  void add(long images) {
    const long now = done_.fetch_add(images) + images;
    if (!progress_ || images == 0) return;
    std::lock_guard<std::mutex> guard(telling_);
    if (now <= told_) return;
    told_ = now;
    progress_(now, total_);
  }

 private:
  const ImageProgress& progress_;
  long total_;
  std::atomic<long> done_{0};
  std::mutex telling_;
  long told_ = 0;
};

using OpenPass = std::function<VideoStanding(const std::vector<int>& positions,
                                             const std::function<void(int, const cv::Mat&)>& work)>;

KeyframePass runPass(const OpenPass& pass, const KeyframePassRequest& request, ResultSet& results,
                     const ImageProgress& progress, RunProgress* run) {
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
  result.read.standing = pass(positions, [&](int position, const cv::Mat& frame) {
    const PositionWork& asked = work.at(position);
    if (frame.empty()) {
      {
        std::lock_guard<std::mutex> hold(lock);
        result.read.unreadablePositions.push_back(position);
      }
      done.add(asked.images());
      return;
    }
    if (asked.colours) {
      SignatureCounts counts;
      {
        StageClock clock(run, RunStage::colourCounts);
        counts = frameSignatureCounts(frame);
      }
      std::lock_guard<std::mutex> hold(lock);
      result.colours[position] = counts;
    }
    if (asked.images() == 0) return;
    StageClock clock(run, RunStage::imageEncode);
    {
      // Once one result is lost the set is not placed: nothing more to encode.
      std::lock_guard<std::mutex> hold(results.lock);
      if (results.problem) return;
    }
    std::string bytes;
    if (!encodeJpeg(frame, kKeyframeJpegQuality, bytes)) {
      const std::string name = asked.names ? asked.names->front() : request.draftFolder;
      std::lock_guard<std::mutex> hold(results.lock);
      if (!results.problem) results.problem = ResultProblem{name, "cannot be encoded as JPEG"};
      return;
    }
    if (asked.names) {
      for (const std::string& name : *asked.names) {
        if (!stageResult(results, name, bytes)) return;
      }
    }
    if (asked.draft) {
      // The same frame's image for a name still to come: its bytes, not a second encode.
      std::string why;
      const int draft = stageDraft(results, request.draftFolder, bytes, &why);
      std::lock_guard<std::mutex> hold(lock);
      if (draft >= 0) {
        result.drafts[position] = draft;
      } else {
        result.draftFailures[position] = why;
      }
    }
    done.add(asked.images());
  });
  std::sort(result.read.unreadablePositions.begin(), result.read.unreadablePositions.end());
  return result;
}

}  // namespace

void addPendingImages(PendingImages& images, const PendingImages& more) {
  for (const auto& entry : more) {
    std::vector<std::string>& names = images[entry.first];
    names.insert(names.end(), entry.second.begin(), entry.second.end());
  }
}

ImagesRead writeFramesAsImages(const AnalysedVideo& video, const PendingImages& fileNamesAt,
                               ResultSet& results, const ImageProgress& progress,
                               const std::function<bool()>& stop) {
  KeyframePassRequest request;
  request.images = fileNamesAt;
  const OpenPass pass = [&](const std::vector<int>& positions, const std::function<void(int, const cv::Mat&)>& work) {
    return readAnalysedFrames(video, positions, work, stop);
  };
  return runPass(pass, request, results, progress, nullptr).read;
}

KeyframePass runKeyframePass(const AnalysedVideo& video, const KeyframePassRequest& request,
                             ResultSet& results, const ImageProgress& progress, RunProgress* run) {
  const auto stop = [run] { return runStopAsked(run); };
  const OpenPass pass = [&](const std::vector<int>& positions, const std::function<void(int, const cv::Mat&)>& work) {
    PassClocks clocks;
    clocks.progress = run;
    clocks.decode = RunStage::imageDecode;
    return readAnalysedFrames(video, positions, work, stop, clocks);
  };
  return runPass(pass, request, results, progress, run);
}

bool nameDraftedImages(ResultSet& results, const KeyframePass& pass, PendingImages& images) {
  const std::set<int> unreadable(pass.read.unreadablePositions.begin(), pass.read.unreadablePositions.end());
  PendingImages notDrafted;
  for (const auto& entry : images) {
    auto failed = pass.draftFailures.find(entry.first);
    if (failed != pass.draftFailures.end()) {
      std::lock_guard<std::mutex> hold(results.lock);
      if (!results.problem) results.problem = ResultProblem{entry.second.front(), failed->second};
      return false;
    }
    auto draft = pass.drafts.find(entry.first);
    if (draft == pass.drafts.end()) {
      // A frame the pass could not read has no image, as in any image pass.
      if (!unreadable.count(entry.first)) notDrafted.insert(entry);
      continue;
    }
    for (const std::string& name : entry.second) {
      if (!nameDraft(results, draft->second, name)) return false;
    }
  }
  images = std::move(notDrafted);
  return true;
}
