#include "video/frames_again.h"

#include <algorithm>

#include "records/stage_clocks.h"

#include "video/key_frame_stretches.h"
#include "video/thread_budget.h"

namespace shotscene_internal {

FramesAgain::FramesAgain(const AnalysedVideo& video, FrameIndexPtr index, Work work, const RunStop* stop)
    : video_(video),
      index_(std::move(index)),
      work_(std::move(work)),
      stop_(stop),
      converters_(convertedPicturesInFlight(video.opening.properties.width, video.opening.properties.height,
                                            static_cast<std::size_t>(runThreadBudget().passWorkers))) {
  stretchesOff_ = index_ == nullptr || !video_.opening.direct;
}

FramesAgain::~FramesAgain() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    closing_ = true;
    changed_.notify_all();
  }
  for (std::thread& thread : threads_) thread.join();
}

void FramesAgain::add(const std::vector<int>& positions) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int position : positions) {
    if (asked_.insert(position).second) place(position);
  }
  changed_.notify_all();
}

// Called under the lock.
void FramesAgain::place(int position) {
  if (stretchesOff_) {
    forward_.insert(position);
    return;
  }
  if (position < 0) {
    unreadable_.insert(position);
    return;
  }
  if (position >= index_->slotCount()) {
    // Past what the decode has reached, or past the end once it has ended.
    if (decodeEnded_) {
      unreadable_.insert(position);
    } else {
      later_.insert(position);
    }
    return;
  }
  if (!index_->slot(position)->readable) {
    unreadable_.insert(position);
    return;
  }
  const std::optional<KeyFrame> key = index_->keyFrameFor(position);
  if (!key) {
    forward_.insert(position);
    return;
  }
  Stretch& stretch = stretches_[key->position];
  stretch.key = *key;
  stretch.positions.insert(position);
}

void FramesAgain::settle(int before) {
  std::lock_guard<std::mutex> guard(lock_);
  settledBefore_ = std::max(settledBefore_, before);
  changed_.notify_all();
}

void FramesAgain::useThreads(int threads, int codecThreads) {
  std::lock_guard<std::mutex> guard(lock_);
  codecThreads_ = std::max(codecThreads_, codecThreads);
  changed_.notify_all();
  if (stretchesOff_) return;
  while (static_cast<int>(threads_.size()) < threads) threads_.emplace_back(&FramesAgain::readStretches, this);
}

void FramesAgain::decodeEnded() {
  std::lock_guard<std::mutex> guard(lock_);
  if (decodeEnded_) return;
  decodeEnded_ = true;
  const std::set<int> waiting = std::move(later_);
  later_.clear();
  for (int position : waiting) place(position);
  changed_.notify_all();
}

// Called under the lock. No more frames of a key frame's can be asked for
// once the decode's settled positions pass the next key frame.
bool FramesAgain::ready(const Stretch& stretch) const {
  if (decodeEnded_) return true;
  const std::optional<KeyFrame> next = index_->keyFrameAfter(stretch.key.position);
  return next && next->position <= settledBefore_;
}

// Called under the lock: the stretches are not exact here; what is left goes forward.
void FramesAgain::giveUpStretches(const std::set<int>& left) {
  stretchesOff_ = true;
  forward_.insert(left.begin(), left.end());
  for (auto& entry : stretches_) forward_.insert(entry.second.positions.begin(), entry.second.positions.end());
  stretches_.clear();
}

void FramesAgain::readStretches() {
  prepareAnalysisThread();
  StretchReaderPtr reader;
  int openedWith = 0;  // decoder threads asked of the reader opened, 0 before the first
  // Asked at every packet, which is also where this thread's time is told
  // as it goes: a phase timed meanwhile by the whole process leaves it out.
  BesideClock beside;
  const auto stop = [&] {
    beside.tell();
    return stopAsked(stop_);
  };
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    auto next = stretches_.end();
    changed_.wait(guard, [&] {
      if (closing_ || stretchesOff_) return true;
      next = std::find_if(stretches_.begin(), stretches_.end(),
                          [&](const auto& entry) { return ready(entry.second); });
      return next != stretches_.end();
    });
    if (closing_ || stretchesOff_) return;
    Stretch stretch = std::move(next->second);
    stretches_.erase(next);
    ++busy_;
    const int wantedThreads = codecThreads_;
    guard.unlock();

    // Once the decode is over a stretch gets decoder threads of its own: it
    // stands between the run and its end.
    if (openedWith < wantedThreads) {
      reader = openStretchReader(video_.opening, index_, wantedThreads);
      openedWith = wantedThreads;
    }
    std::set<int> left = stretch.positions;
    StretchOutcome outcome = StretchOutcome::mismatch;
    if (reader) {
      const long start = threadCpuNanoseconds();
      long working = 0;  // converting and working, apart from decoding
      const std::vector<int> positions(stretch.positions.begin(), stretch.positions.end());
      outcome = readStretch(*reader, stretch.key, positions, [&](int position, DecodedPicture picture) {
        const long workStart = threadCpuNanoseconds();
        {
          ConverterPool::Lease converter = converters_.take();
          const cv::Mat* frame = nullptr;
          {
            StageClock clock(RunStage::conversion);
            frame = &convertPictureView(converter.converter(), picture);
          }
          picture.data.reset();
          work_(position, *frame);
        }
        left.erase(position);
        working += threadCpuNanoseconds() - workStart;
      }, stop);
      noteStageCpu(RunStage::imageDecode, threadCpuNanoseconds() - start - working);
    }
    beside.tell();

    guard.lock();
    --busy_;
    byStretch_ += static_cast<long>(stretch.positions.size() - left.size());
    if (outcome == StretchOutcome::stopped) {
      closing_ = true;
    } else if (outcome == StretchOutcome::mismatch) {
      giveUpStretches(left);
    }
    changed_.notify_all();
  }
}

VideoStanding FramesAgain::finish() {
  decodeEnded();
  std::set<int> unreadable;
  std::set<int> forward;
  {
    std::unique_lock<std::mutex> guard(lock_);
    if (threads_.empty() && !stretches_.empty()) {
      // Nobody was to read stretches: one thread now.
      guard.unlock();
      useThreads(1);
      guard.lock();
    }
    {
      // Decoders with frame threads tell none of those threads' time: while
      // this thread waits for the stretches, what the process spends beyond
      // what the stretch threads tell is theirs.
      PhaseClock clock(RunStage::imageDecode);
      changed_.wait(guard, [&] { return closing_ || stretchesOff_ || (stretches_.empty() && busy_ == 0); });
      changed_.wait(guard, [&] { return busy_ == 0; });
    }
    if (closing_ || stopAsked(stop_)) return VideoStanding::same;
    if (stretchesOff_) giveUpStretches({});
    unreadable = std::move(unreadable_);
    unreadable_.clear();
    forward = std::move(forward_);
    forward_.clear();
    // A later round may ask for a position again.
    asked_.clear();
  }
  const cv::Mat none;
  for (int position : unreadable) work_(position, none);
  // A frame a stretch gave is the forward decode's own; the file is still asked after.
  if (forward.empty()) return videoStanding(video_);
  const VideoStanding standing = readAnalysedFrames(video_, std::vector<int>(forward.begin(), forward.end()), work_,
                                                    [this] { return stopAsked(stop_); });
  std::lock_guard<std::mutex> guard(lock_);
  byForward_ += static_cast<long>(forward.size());
  return standing;
}

long FramesAgain::stretchPositions() const {
  std::lock_guard<std::mutex> guard(lock_);
  return byStretch_;
}

long FramesAgain::forwardPositions() const {
  std::lock_guard<std::mutex> guard(lock_);
  return byForward_;
}

}  // namespace shotscene_internal
