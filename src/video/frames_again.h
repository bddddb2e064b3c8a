#pragma once
// Frames at chosen positions read again once the forward decode has seen
// them, while that decode may still go on: in stretches from the nearest key
// frame before them (key_frame_stretches.h) on threads of their own, each
// frame converted on the thread that decoded it. The frames of one key frame
// are read together once no more of them can be asked for. Whatever a
// stretch cannot give exactly, and every frame of a video that stretches
// cannot read, comes from one forward pass (frame_positions.h) at the end.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "records/run_stop.h"
#include "video/analysed_video.h"
#include "video/converter_pool.h"
#include "video/frame_index.h"
#include "video/frame_source.h"

namespace shotscene_internal {

class FramesAgain {
 public:
  // Called once for every position asked for, with its frame as the forward
  // decode gave it, or an empty image where that decode found none (an
  // unreadable slot, or past the end); for several positions at once.
  using Work = std::function<void(int position, const cv::Mat& frame)>;

  // index: what the forward decode of the video records (followFrameIndex);
  // null reads everything in the forward pass. The stop, when given and
  // asked, ends every read early. The video outlives the reads.
  FramesAgain(const AnalysedVideo& video, FrameIndexPtr index, Work work, const RunStop* stop);
  FramesAgain(const FramesAgain&) = delete;
  FramesAgain& operator=(const FramesAgain&) = delete;
  ~FramesAgain();

  // Positions to read, from any thread; each is read once however often
  // asked before the next finish.
  void add(const std::vector<int>& positions);
  // While the decode goes on: no position below this one will be asked for.
  void settle(int before);
  // Threads that read stretches from now on (never fewer than before), and
  // the decoder threads each reads with (never fewer either).
  void useThreads(int threads, int codecThreads = 1);
  // The forward decode has ended: its record is whole, every position ready.
  void decodeEnded();
  // Waits until every position asked for has had its call; more may be
  // asked for after it, and finished again. How the file at the video's path
  // stands to the one analysed once the reads are done: a frame the decode
  // read that cannot be read now tells another file.
  VideoStanding finish();

  // Positions read so far by stretches, and by the forward pass.
  long stretchPositions() const;
  long forwardPositions() const;

 private:
  struct Stretch {
    KeyFrame key;
    std::set<int> positions;
  };
  void place(int position);
  bool ready(const Stretch& stretch) const;
  void readStretches();
  void giveUpStretches(const std::set<int>& left);

  const AnalysedVideo& video_;
  FrameIndexPtr index_;
  Work work_;
  const RunStop* stop_;
  ConverterPool converters_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::set<int> asked_;
  std::map<int, Stretch> stretches_;  // by key frame position, waiting
  std::set<int> later_;               // not decoded yet when asked
  std::set<int> unreadable_;
  std::set<int> forward_;
  int settledBefore_ = 0;
  int codecThreads_ = 1;
  bool decodeEnded_ = false;
  bool stretchesOff_ = false;
  bool closing_ = false;
  int busy_ = 0;
  long byStretch_ = 0;
  long byForward_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace shotscene_internal
