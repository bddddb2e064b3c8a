#include "video/frame_index.h"

#include <algorithm>
#include <cstring>

#include "video/frame_times.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace shotscene_internal {

void FrameIndex::addSlot(const SlotRecord& slot) {
  std::lock_guard<std::mutex> guard(lock_);
  const int position = static_cast<int>(slots_.size());
  slots_.push_back(slot);
  const int64_t tick = slot.tick;
  if (!slot.readable) return;
  // A frame is found again by its time: one without names no frame for certain.
  if (tick == kNoFrameTime) refused_ = true;
  if (tick == kNoFrameTime) return;
  // A frame is found again by its time: times that do not rise name no frame for certain.
  if (anyTick_ && tick <= lastTick_) refused_ = true;
  lastTick_ = tick;
  anyTick_ = true;
  timed_.emplace_back(tick, position);
}

void FrameIndex::addKeyPacket(const KeyPacket& packet) {
  std::lock_guard<std::mutex> guard(lock_);
  keys_.push_back(packet);
}

void FrameIndex::setShape(const ConversionShape& shape) {
  std::lock_guard<std::mutex> guard(lock_);
  shape_ = shape;
}

void FrameIndex::refuse() {
  std::lock_guard<std::mutex> guard(lock_);
  refused_ = true;
}

bool FrameIndex::usable() const {
  std::lock_guard<std::mutex> guard(lock_);
  return !refused_ && shape_.has_value();
}

std::optional<SlotRecord> FrameIndex::slot(int position) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (position < 0 || position >= static_cast<int>(slots_.size())) return std::nullopt;
  return slots_[position];
}

int FrameIndex::slotCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(slots_.size());
}

std::vector<int64_t> FrameIndex::ticks() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<int64_t> ticks;
  ticks.reserve(slots_.size());
  for (const SlotRecord& slot : slots_) ticks.push_back(slot.readable ? slot.tick : kNoFrameTime);
  return ticks;
}

std::optional<ConversionShape> FrameIndex::shape() const {
  std::lock_guard<std::mutex> guard(lock_);
  return shape_;
}

int FrameIndex::positionOfTick(int64_t tick) const {
  auto found = std::lower_bound(timed_.begin(), timed_.end(), std::make_pair(tick, 0));
  return found != timed_.end() && found->first == tick ? found->second : -1;
}

void FrameIndex::placeKeys() const {
  for (; keysPlaced_ < keys_.size(); ++keysPlaced_) {
    const KeyPacket& key = keys_[keysPlaced_];
    // The time its frame takes, as the decode's best effort takes it.
    const int64_t time = key.pts != kNoFrameTime ? key.pts : key.dts;
    const int position = time == kNoFrameTime ? -1 : positionOfTick(time);
    if (position < 0) {
      // Not decoded yet, unless later frames already are: then its frame
      // could not be read, and no decode starts from it.
      if (time != kNoFrameTime && (!anyTick_ || time > lastTick_)) return;
      continue;
    }
    if (!placed_.empty() && position <= placed_.back().position) continue;
    placed_.push_back({key, position});
  }
}

std::optional<KeyFrame> FrameIndex::keyFrameFor(int position) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (refused_) return std::nullopt;
  placeKeys();
  auto after = std::upper_bound(placed_.begin(), placed_.end(), position,
                                [](int p, const KeyFrame& key) { return p < key.position; });
  if (after == placed_.begin()) return std::nullopt;
  return *(after - 1);
}

std::optional<KeyFrame> FrameIndex::keyFrameAfter(int position) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (refused_) return std::nullopt;
  placeKeys();
  auto after = std::upper_bound(placed_.begin(), placed_.end(), position,
                                [](int p, const KeyFrame& key) { return p < key.position; });
  if (after == placed_.end()) return std::nullopt;
  return *after;
}

namespace {

// Rows read of each plane: enough that a picture decoded from the wrong
// references differs in some of them, few enough to cost microseconds.
constexpr int kFingerprintRows = 16;

uint64_t mix(uint64_t hash, uint64_t word) {
  hash ^= word + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
  return hash * 0xFF51AFD7ED558CCDULL;
}

uint64_t mixBytes(uint64_t hash, const uint8_t* bytes, std::size_t length) {
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = mix(hash, word);
  }
  uint64_t tail = 0;
  for (std::size_t shift = 0; i < length; ++i, shift += 8) tail |= uint64_t{bytes[i]} << shift;
  return mix(hash, tail ^ length);
}

}  // namespace

uint64_t pictureFingerprint(const AVFrame& frame) {
  uint64_t hash = mix(mix(mix(0, static_cast<uint64_t>(frame.width)), static_cast<uint64_t>(frame.height)),
                      static_cast<uint64_t>(frame.format));
  const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  if (format == nullptr || (format->flags & AV_PIX_FMT_FLAG_HWACCEL)) return hash;
  const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame.format));
  for (int plane = 0; plane < planes && plane < AV_NUM_DATA_POINTERS; ++plane) {
    if (frame.data[plane] == nullptr) continue;
    // Only the picture itself: the padding beside and below it is whatever the decoder left there.
    const int bytes = av_image_get_linesize(static_cast<AVPixelFormat>(frame.format), frame.width, plane);
    const bool chroma = plane == 1 || plane == 2;
    const int rows = chroma ? AV_CEIL_RSHIFT(frame.height, format->log2_chroma_h) : frame.height;
    if (bytes <= 0 || rows <= 0) continue;
    const int step = std::max(1, rows / kFingerprintRows);
    for (int row = 0; row < rows; row += step) {
      hash = mixBytes(hash, frame.data[plane] + static_cast<std::ptrdiff_t>(row) * frame.linesize[plane],
                      static_cast<std::size_t>(bytes));
    }
    hash = mixBytes(hash, frame.data[plane] + static_cast<std::ptrdiff_t>(rows - 1) * frame.linesize[plane],
                    static_cast<std::size_t>(bytes));
  }
  return hash;
}

}  // namespace shotscene_internal
