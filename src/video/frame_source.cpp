#include "video/frame_source.h"

#include <algorithm>

#include "video/frame_index.h"
#include "video/frame_times.h"
#include "video/media_open.h"
#include "video/picture_data.h"
#include "video/reader_switch.h"
#include "video/unreadable_slots.h"
#include "video/thread_budget.h"

namespace shotscene_internal {

struct FrameSource {
  VideoOpening opening;
  SwitchingReads reads;
  UnreadableSlots slots;
  // The first slot, read ahead by firstFrameDecodes and held until handed out.
  bool firstRead = false;
  bool firstHeld = false;
  PictureResult firstResult = PictureResult::end;
  DecodedPicture first;
  // Every slot handed out: its time as decoded (and, when followed, its
  // picture's fingerprint), the stream's key packets, and whether the reader gave one.
  FrameIndexPtr index = std::make_shared<FrameIndex>();
  bool fingerprints = false;
  bool shapeNoted = false;
  bool readerPictures = false;
};

namespace {

int chosenDecoderThreads(int requested) {
  return requested > 0 ? requested : runThreadBudget().decoderThreads;
}

}  // namespace

namespace {

// The next slot, without noting its time: the first one read ahead is noted when handed out.
PictureResult nextSlotOf(FrameSource& source, DecodedPicture& picture) {
  source.firstRead = true;
  if (source.firstHeld) {
    source.firstHeld = false;
    picture = std::move(source.first);
    source.first = DecodedPicture{};
    return source.firstResult;
  }
  const PictureResult result = nextSlot(
      source.slots, [&](DecodedPicture& read) { return readSwitching(source.reads, read); }, picture);
  if (result == PictureResult::end) closeSwitchingReads(source.reads);
  return result;
}

}  // namespace

void FrameSourceDeleter::operator()(FrameSource* source) const { delete source; }

FrameSourcePtr openFrameSource(const std::string& videoPath, int decoderThreads) {
  FrameSourcePtr source(new FrameSource);
  SwitchingReads& reads = source->reads;
  VideoOpening& opening = source->opening;
  reads.path = videoPath;
  opening.path = videoPath;
  // A stream the direct decode is proven on, whose container states its
  // properties plainly, needs no reader at all.
  reads.direct = openDirectDecode(videoPath, chosenDecoderThreads(decoderThreads));
  if (reads.direct != nullptr) reads.direct->keys = source->index.get();
  PlainProperties plain;
  if (reads.direct != nullptr && plainProperties(*reads.direct, plain)) {
    opening.properties = {plain.frameCount, plain.frameRate, plain.width, plain.height};
    // The reader turns pictures upright unless told not to; a plain stream has no turn.
    opening.upright = true;
    reads.directPath = true;
    opening.direct = true;
    return source;
  }
  // Otherwise the reader's own properties, so callers see exactly its numbers.
  if (!openMediaReader(videoPath, reads.reader)) return nullptr;
  opening.properties.frameCount = reads.reader.get(ReaderProperty::frameCount);
  opening.properties.frameRate = reads.reader.get(ReaderProperty::frameRate);
  opening.properties.width = reads.reader.get(ReaderProperty::frameWidth);
  opening.properties.height = reads.reader.get(ReaderProperty::frameHeight);
  opening.upright = reads.reader.get(ReaderProperty::orientationAuto) != 0;
  if (reads.direct != nullptr && !opening.upright && reads.direct->shape.rotateCode >= 0) reads.direct.reset();
  reads.directPath = reads.direct != nullptr;
  opening.direct = reads.directPath;
  if (reads.directPath) reads.reader.release();
  return source;
}

VideoOpening videoOpening(const FrameSource& source) { return source.opening; }

FrameSourcePtr reopenFrameSource(const VideoOpening& opening, int decoderThreads) {
  if (!opening.direct) return openFrameSource(opening.path, decoderThreads);
  FrameSourcePtr source(new FrameSource);
  source->opening = opening;
  SwitchingReads& reads = source->reads;
  reads.path = opening.path;
  reads.direct = openDirectDecode(opening.path, chosenDecoderThreads(decoderThreads));
  // The file no longer opens as it did: the full open says whether it opens at all.
  if (reads.direct == nullptr) return openFrameSource(opening.path, decoderThreads);
  reads.direct->keys = source->index.get();
  reads.directPath = true;
  return source;
}

VideoProperties videoProperties(const FrameSource& source) { return source.opening.properties; }

bool firstFrameDecodes(FrameSource& source) {
  if (!source.firstRead) {
    source.firstRead = true;
    source.firstResult = nextSlotOf(source, source.first);
    source.firstHeld = true;
  }
  return source.firstResult == PictureResult::picture;
}

bool decodesDirectly(const FrameSource& source) { return source.reads.directPath; }


PictureResult nextPicture(FrameSource& source, DecodedPicture& picture) {
  const PictureResult result = nextSlotOf(source, picture);
  if (result == PictureResult::end) return result;
  const AVFrame* frame = result == PictureResult::picture ? picture.data->frame.get() : nullptr;
  FrameIndex& index = *source.index;
  if (result == PictureResult::picture && frame == nullptr && !source.readerPictures) {
    source.readerPictures = true;
    index.refuse();
  }
  if (frame != nullptr && !source.shapeNoted) {
    index.setShape(picture.data->shape);
    source.shapeNoted = true;
  }
  SlotRecord slot;
  slot.readable = result == PictureResult::picture;
  slot.tick = frame != nullptr ? frame->best_effort_timestamp : kNoFrameTime;
  slot.fingerprint = frame != nullptr && source.fingerprints ? pictureFingerprint(*frame) : 0;
  index.addSlot(slot);
  return result;
}

bool decodedFrameTimes(const FrameSource& source, std::vector<int64_t>& ticks) {
  ticks = source.index->ticks();
  return !source.readerPictures;
}

FrameIndexPtr followFrameIndex(FrameSource& source) {
  source.fingerprints = true;
  return source.index;
}

}  // namespace shotscene_internal
