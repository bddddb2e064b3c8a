#include "video/converter_pool.h"

#include <algorithm>

namespace shotscene_internal {

namespace {

// Converted 8-bit BGR pictures held by the workers at once: room for every
// worker at any ordinary size (about 80 at 1080p), two at 8000 x 8000.
constexpr double kConvertedPictureBytes = 512.0 * 1024 * 1024;

}  // namespace

ConverterPool::ConverterPool(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}

ConverterPool::Lease::~Lease() {
  if (converter_) pool_->giveBack(std::move(converter_));
}

ConverterPool::Lease ConverterPool::take() {
  std::unique_lock<std::mutex> guard(lock_);
  returned_.wait(guard, [&] { return lent_ < capacity_; });
  ++lent_;
  PictureConverterPtr converter;
  if (!idle_.empty()) {
    converter = std::move(idle_.back());
    idle_.pop_back();
  }
  guard.unlock();
  if (!converter) converter = createPictureConverter();
  return Lease(*this, std::move(converter));
}

void ConverterPool::giveBack(PictureConverterPtr converter) {
  std::lock_guard<std::mutex> guard(lock_);
  idle_.push_back(std::move(converter));
  --lent_;
  returned_.notify_one();
}

std::size_t convertedPicturesInFlight(double width, double height, std::size_t workers) {
  const double bytes = std::max(1.0, width) * std::max(1.0, height) * 3;
  const double fit = std::max(1.0, kConvertedPictureBytes / bytes);
  return std::max<std::size_t>(1, std::min(workers, static_cast<std::size_t>(fit)));
}

}  // namespace shotscene_internal
