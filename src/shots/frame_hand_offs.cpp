#include "shots/frame_hand_offs.h"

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

void PairPartners::publish(int frame, SharedFeatures features) {
  std::lock_guard<std::mutex> guard(lock_);
  waiting_.emplace(frame, std::move(features));
  // Each waiting worker waits for a frame of its own.
  published_.notify_all();
}

SharedFeatures PairPartners::take(int frame) {
  std::unique_lock<std::mutex> guard(lock_);
  published_.wait(guard, [&] { return waiting_.count(frame) > 0; });
  auto found = waiting_.find(frame);
  SharedFeatures features = std::move(found->second);
  waiting_.erase(found);
  return features;
}
