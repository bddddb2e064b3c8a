/*
 * Credits make the taker wait until one is returned, while pairing never waits for a partner: each
 * arrival either finds its partner's entry or leaves its own.
 */
#include "shots/frame_hand_offs.h"

namespace shotscene_internal {

void FrameCredits::take() {
  std::unique_lock<std::mutex> guard(lock_);
  returned_.wait(guard, [&] { return available_ > 0; });
  --available_;
}

void FrameCredits::giveBack() {
  std::lock_guard<std::mutex> guard(lock_);
  ++available_;
  returned_.notify_one();
}

std::vector<PairPartners::Meeting> PairPartners::arrive(int frame, int previousReadable, SharedFeatures features) {
  std::vector<Meeting> meetings;
  std::lock_guard<std::mutex> guard(lock_);
  if (previousReadable >= 0) {
    auto earlier = awaitingLater_.find(previousReadable);
    if (earlier != awaitingLater_.end()) {
      // Copied, not moved: the same features are needed again below for the later partner.
      meetings.push_back({frame, std::move(earlier->second), features});
      awaitingLater_.erase(earlier);
    } else {
      // Filed under the earlier frame: if 7 follows 5 and arrives first, it waits under key 5
      // until 5 looks itself up.
      awaitingEarlier_.emplace(previousReadable, Waiting{frame, features});
    }
  }
  auto later = awaitingEarlier_.find(frame);
  if (later != awaitingEarlier_.end()) {
    meetings.push_back({later->second.frame, features, std::move(later->second.features)});
    awaitingEarlier_.erase(later);
  } else {
    awaitingLater_.emplace(frame, std::move(features));
  }
  return meetings;
}

}  // namespace shotscene_internal
