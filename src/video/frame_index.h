#pragma once
// What the forward decode saw, kept so that a later pass can decode a frame
// again from the nearest key frame before it and know it found the very
// frame: each frame slot's timestamp and a fingerprint of its picture as
// decoded, and every key packet of the stream with where it lies in the
// file. The decoding thread records; others read what is recorded so far.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "video/picture_data.h"

namespace shotscene_internal {

// A packet the container marks as one a decode may start from.
struct KeyPacket {
  int64_t pts = 0;
  int64_t dts = 0;
  int64_t filePosition = -1;  // in bytes, as the demuxer reads it
  int size = 0;
};

// A key packet and the frame slot it shows: decoding from it gives that
// frame and every later one.
struct KeyFrame {
  KeyPacket packet;
  int position = 0;
};

// One frame slot as the forward decode gave it.
struct SlotRecord {
  bool readable = false;
  int64_t tick = 0;  // its timestamp; kNoFrameTime where the decode gave none
  uint64_t fingerprint = 0;
};

class FrameIndex {
 public:
  // The next frame slot in decoding order.
  void addSlot(const SlotRecord& slot);
  void addKeyPacket(const KeyPacket& packet);
  // The conversion every picture took: a frame decoded again is converted the same way.
  void setShape(const ConversionShape& shape);
  // Some frame did not come from the decode whose packets are recorded
  // (the reader took over): nothing can be found again from them.
  void refuse();

  // Whether a frame can be found again at all, and what the slot at a
  // position was; nothing for a slot not recorded yet.
  bool usable() const;
  std::optional<SlotRecord> slot(int position) const;
  int slotCount() const;
  std::vector<int64_t> ticks() const;  // by position
  std::optional<ConversionShape> shape() const;
  // The key frame nearest before the position (or at it), among the key
  // packets whose frames have been decoded; nothing when there is none.
  std::optional<KeyFrame> keyFrameFor(int position) const;
  // The first such key frame after the position: where the frames a key
  // frame before it gives end, once it is known.
  std::optional<KeyFrame> keyFrameAfter(int position) const;

 private:
  int positionOfTick(int64_t tick) const;  // -1: no readable slot has it
  void placeKeys() const;

  mutable std::mutex lock_;
  std::vector<SlotRecord> slots_;  // by position
  int64_t lastTick_ = 0;
  bool anyTick_ = false;
  // Readable slots as (tick, position), in position order, ticks rising.
  std::vector<std::pair<int64_t, int>> timed_;
  std::vector<KeyPacket> keys_;            // in decoding order
  mutable std::vector<KeyFrame> placed_;  // those whose frames are known, positions rising
  mutable std::size_t keysPlaced_ = 0;
  std::optional<ConversionShape> shape_;
  bool refused_ = false;
};

using FrameIndexPtr = std::shared_ptr<FrameIndex>;

// A fingerprint of a decoded picture: its size, format and the bytes of rows
// spread over every plane, so that a picture decoded again from a key frame
// that does not match the forward decode's shows itself.
uint64_t pictureFingerprint(const AVFrame& frame);

}  // namespace shotscene_internal
