#pragma once
// First in, first out between two threads of a pass, bounded: the giving side
// waits while it is full, the taking side while it is empty.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace shotscene_internal {

// Each push wakes one waiting taker, each pop the giving side.
template <class Item>
class HandOffQueue {
 public:
  explicit HandOffQueue(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}

  // The giving side may size it once it knows what an item weighs.
  void setCapacity(std::size_t capacity) {
    std::lock_guard<std::mutex> guard(lock_);
    capacity_ = std::max<std::size_t>(1, capacity);
    notFull_.notify_all();
  }

  void push(Item item) {
    std::unique_lock<std::mutex> guard(lock_);
    notFull_.wait(guard, [&] { return items_.size() < capacity_; });
    items_.push_back(std::move(item));
    notEmpty_.notify_one();
  }

  // Nothing once the giving side has closed it and it is empty.
  std::optional<Item> pop() {
    std::unique_lock<std::mutex> guard(lock_);
    notEmpty_.wait(guard, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    notFull_.notify_one();
    return item;
  }

  void close() {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    notEmpty_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable notFull_;
  std::condition_variable notEmpty_;
  std::deque<Item> items_;
  std::size_t capacity_;
  bool closed_ = false;
};

}  // namespace shotscene_internal
