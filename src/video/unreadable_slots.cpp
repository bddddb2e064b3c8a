#include "video/unreadable_slots.h"

#include <utility>

namespace shotscene_internal {

namespace {

// Failed reads in a row after which nothing more is expected: a damaged
// stretch longer than this ends the video, so a header that promises far
// more frames than the file holds cannot keep the source reading forever.
constexpr int kFailedReadsBeforeEnd = 100;

}  // namespace

PictureResult nextSlot(UnreadableSlots& slots, const ReadNext& read, DecodedPicture& picture) {
  picture.data.reset();
  if (slots.unreadableAhead > 0) {
    --slots.unreadableAhead;
    return PictureResult::unreadable;
  }
  if (slots.pictureAhead.data != nullptr) {
    picture = std::move(slots.pictureAhead);
    slots.pictureAhead = DecodedPicture{};
    return PictureResult::picture;
  }
  if (slots.ended) return PictureResult::end;
  ReadOutcome outcome = read(picture);
  if (outcome == ReadOutcome::picture) return PictureResult::picture;
  // Reading on now gives the same as reading on later, since nothing else
  // moves the decoder.
  for (int failed = 1; outcome == ReadOutcome::failed && failed < kFailedReadsBeforeEnd; ++failed) {
    outcome = read(slots.pictureAhead);
    if (outcome == ReadOutcome::picture) {
      slots.unreadableAhead = failed - 1;
      return PictureResult::unreadable;
    }
  }
  slots.ended = true;
  return PictureResult::end;
}

}  // namespace shotscene_internal
