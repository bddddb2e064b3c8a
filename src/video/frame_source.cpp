#include "video/frame_source.h"

#include <algorithm>

#include "video/media_open.h"
#include "video/reader_switch.h"
#include "video/unreadable_slots.h"
#include "video/usable_cores.h"

struct FrameSource {
  VideoProperties properties;
  SwitchingReads reads;
  UnreadableSlots slots;
};

namespace {

int chosenDecoderThreads(int requested) {
  if (requested > 0) return requested;
  // More frame threads than eight hold more pictures in flight and were no
  // faster on 1080p H.264 here.
  return std::clamp(usableCores(), 1, 8);
}

}  // namespace

void FrameSourceDeleter::operator()(FrameSource* source) const { delete source; }

FrameSourcePtr openFrameSource(const std::string& videoPath, int decoderThreads) {
  FrameSourcePtr source(new FrameSource);
  SwitchingReads& reads = source->reads;
  reads.path = videoPath;
  // The reader's own properties, so callers see exactly its numbers.
  if (!openMediaReader(videoPath, reads.reader)) return nullptr;
  source->properties.frameCount = reads.reader.get(cv::CAP_PROP_FRAME_COUNT);
  source->properties.frameRate = reads.reader.get(cv::CAP_PROP_FPS);
  source->properties.width = reads.reader.get(cv::CAP_PROP_FRAME_WIDTH);
  source->properties.height = reads.reader.get(cv::CAP_PROP_FRAME_HEIGHT);
  const bool upright = reads.reader.get(cv::CAP_PROP_ORIENTATION_AUTO) != 0;
  reads.direct = openDirectDecode(videoPath, chosenDecoderThreads(decoderThreads));
  if (reads.direct != nullptr && !upright && reads.direct->shape.rotateCode >= 0) reads.direct.reset();
  reads.directPath = reads.direct != nullptr;
  if (reads.directPath) reads.reader.release();
  return source;
}

VideoProperties videoProperties(const FrameSource& source) { return source.properties; }

bool decodesDirectly(const FrameSource& source) { return source.reads.directPath; }

PictureResult nextPicture(FrameSource& source, DecodedPicture& picture) {
  const PictureResult result = nextSlot(
      source.slots, [&](DecodedPicture& read) { return readSwitching(source.reads, read); }, picture);
  if (result == PictureResult::end) closeSwitchingReads(source.reads);
  return result;
}
