#pragma once
// Keyframe images encoded as JPEG from the frames a pass hands over, and
// staged with the other results of the run. Each frame is encoded once:
// its bytes go under every name it has already, as a draft into every
// folder whose names for it come later (a shot image before the shots are
// numbered, a scene image before the scenes are known), and, where asked,
// into memory, within a budget of bytes, for names that may come.
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "output/result_set.h"
#include "records/run_progress.h"
#include "video/analysed_video.h"

namespace shotscene_internal {

// 0-based frame position -> the image files that show it.
using PendingImages = std::map<int, std::vector<std::string>>;

// The images done so far (staged, or left out where the frame cannot be
// read) of all those asked for; told from 0 up to the total, never backwards.
using ImageProgress = std::function<void(long done, long total)>;

// Images finish on several threads at once; the count told only grows.
class ImagesDone {
 public:
  ImagesDone(ImageProgress progress, long total);
  void add(long images);

 private:
  ImageProgress progress_;
  long total_;
  std::mutex lock_;
  long done_ = 0;
};

class KeyframeImages {
 public:
  // heldBytes: encoded frames kept in memory at most, over all positions.
  // madeImages, when given,
  // is told how many named images and drafts each frame gave (or left out,
  // its frame being unreadable), from the thread that handed it over.
  KeyframeImages(ResultSet& results, std::size_t heldBytes = 0,
                 std::function<void(long named, long drafted)> madeImages = {});
  KeyframeImages(const KeyframeImages&) = delete;
  KeyframeImages& operator=(const KeyframeImages&) = delete;

  // What to make of the frame at a position, asked before it is handed over.
  void name(int position, const std::vector<std::string>& paths);
  void draft(int position, const std::string& folder);
  void hold(int position);
  // Whether the frame at the position has images still to come from it.
  bool wants(int position) const;
  // Whether an image of the frame in the folder can be given without the
  // frame: its draft there (or why there is none), or its bytes held.
  bool made(int position, const std::string& folder) const;

  // A frame from the pass, on any thread; empty when it cannot be read. An
  // image that cannot be encoded or staged is the set's problem; once the
  // set has one, nothing more is encoded.
  void take(int position, const cv::Mat& frame);

  // Gives an image of a frame handed over before its name: from its draft in
  // the name's folder, or from its bytes held in memory. What became of it:
  enum class Naming {
    named,
    unreadable,  // the frame could not be read: the image is left out
    notMade,     // neither draft nor bytes: the frame must be handed over again
    failed,      // the set has its problem (a draft could not be written, ...)
  };
  Naming give(int position, const std::string& path);

  // Positions handed over as unreadable, ascending.
  std::vector<int> unreadablePositions() const;

 private:
  struct Asked {
    std::vector<std::string> names;
    std::set<std::string> draftFolders;
    bool hold = false;
  };
  long imagesOf(const Asked& asked) const;

  ResultSet& results_;
  std::size_t heldBudget_;
  std::function<void(long, long)> madeImages_;

  mutable std::mutex lock_;
  std::map<int, Asked> asked_;
  std::map<std::pair<int, std::string>, int> drafts_;  // (position, folder) -> its draft in the set
  std::map<std::pair<int, std::string>, std::string> draftFailures_;  // why it could not be written
  std::map<int, std::string> held_;                    // position -> its JPEG bytes
  std::size_t heldBytes_ = 0;
  std::set<int> unreadable_;
};

struct ImagesRead {
  VideoStanding standing = VideoStanding::same;  // other than same: the images are another video's
  std::vector<int> unreadablePositions;          // ascending; their images are left out
};

// Encodes every readable frame once, in one forward pass over the analysed
// video, and stages it under each of its names; an image that cannot be
// encoded or staged is the set's problem. Once stop is true the pass ends
// early, the later images left out.
ImagesRead writeFramesAsImages(const AnalysedVideo& video, const PendingImages& fileNamesAt,
                               ResultSet& results, const ImageProgress& progress = {},
                               const std::function<bool()>& stop = {});

}  // namespace shotscene_internal
