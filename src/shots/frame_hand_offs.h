#pragma once
// The hand-offs between the stages of the frame loop, one per edge, each
// with its own lock: a stage knows only the hand-offs it takes from and
// gives to, never another stage's state.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "shots/frame_similarity.h"
#include "video/hand_off_queue.h"

namespace shotscene_internal {

// Items that arrive out of frame order, taken in frame order from frame 0.
template <class Item>
class InOrderHandOff {
 public:
  void deliver(int frame, Item item) {
    std::lock_guard<std::mutex> guard(lock_);
    waiting_.emplace(frame, std::move(item));
    if (frame == next_) arrived_.notify_one();
  }

  // The giving side has handed out frames 0 .. frames - 1 and no more.
  void endAt(int frames) {
    std::lock_guard<std::mutex> guard(lock_);
    end_ = frames;
    arrived_.notify_one();
  }

  // The next frame's item; nothing once every frame has been taken.
  std::optional<Item> next() {
    std::unique_lock<std::mutex> guard(lock_);
    arrived_.wait(guard, [&] { return waiting_.count(next_) > 0 || (end_ >= 0 && next_ >= end_); });
    auto found = waiting_.find(next_);
    if (found == waiting_.end()) return std::nullopt;
    Item item = std::move(found->second);
    waiting_.erase(found);
    ++next_;
    return item;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::map<int, Item> waiting_;
  int next_ = 0;
  int end_ = -1;  // not known yet
};

// How many frames the decoder may hand out before the in-order stage has
// taken them: it takes a credit per frame, and gets it back once the
// in-order stage is done with that frame.
class FrameCredits {
 public:
  explicit FrameCredits(int credits) : available_(credits) {}
  void take();
  void giveBack();

 private:
  std::mutex lock_;
  std::condition_variable returned_;
  int available_;
};

// Each readable frame's features meet those of the readable frame before
// it, its one earlier partner. Whichever of the two arrives second takes both
// and measures their pair, so no worker ever waits for another's frame.
class PairPartners {
 public:
  struct Meeting {
    int laterFrame;
    SharedFeatures earlier;
    SharedFeatures later;
  };
  // The frame's features arrive (previousReadable -1: it has no earlier
  // partner). Returns the pairs this arrival completes: with the earlier
  // partner if that one came first, with the later one if that one did.
  std::vector<Meeting> arrive(int frame, int previousReadable, SharedFeatures features);

 private:
  struct Waiting {
    int frame;
    SharedFeatures features;
  };
  std::mutex lock_;
  std::map<int, SharedFeatures> awaitingLater_;  // by frame: arrived, its later partner not yet
  std::map<int, Waiting> awaitingEarlier_;       // by the earlier partner's frame
};

}  // namespace shotscene_internal
