#pragma once
// Failed reads become frame slots: a failed read is an unreadable slot only
// when a picture follows it; a run of failed reads that reaches the end, or
// that is too long to be a damaged stretch, ends the video. What is read
// ahead to tell the two apart is one picture and a count.
#include <functional>

#include "video/frame_source.h"
#include "video/read_outcome.h"

namespace shotscene_internal {

struct UnreadableSlots {
  int unreadableAhead = 0;      // slots already known unreadable, before pictureAhead
  DecodedPicture pictureAhead;  // the picture that showed them inside the video
  bool ended = false;
};

using ReadNext = std::function<ReadOutcome(DecodedPicture& picture)>;

// The next frame slot; read is called only when nothing is ahead.
PictureResult nextSlot(UnreadableSlots& slots, const ReadNext& read, DecodedPicture& picture);

}  // namespace shotscene_internal
