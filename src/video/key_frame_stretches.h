#pragma once
// Frames decoded again from the nearest key frame before them, one stretch
// at a time, each frame checked against what the forward decode saw of it:
// found at the key packet the decode recorded, the frame carrying the
// timestamp its slot had, its picture the fingerprint and shape it had.
// Packets no wanted frame is, and no later frame refers to, are not decoded.
// A stretch that does not give exactly the forward decode's frames says so;
// it never gives another frame.
//
// Only containers that place packets by an index of their own (MP4 and
// QuickTime, Matroska and WebM, AVI) are read this way: a program stream or
// a raw elementary stream lands a seek elsewhere, and keeps the forward pass.
#include <functional>
#include <memory>
#include <vector>

#include "video/frame_index.h"
#include "video/frame_source.h"

namespace shotscene_internal {

// One reader per thread: its own container and a decoder of its own.
struct StretchReader;
struct StretchReaderDeleter {
  void operator()(StretchReader* reader) const;
};
using StretchReaderPtr = std::unique_ptr<StretchReader, StretchReaderDeleter>;

// Null when frames of this video cannot be found again by stretches: the
// forward decode did not decode it directly, or did not record its frames
// so that they can be told (index.usable()), or its container is not one of
// the above, or it can no longer be opened as it was.
// codecThreads: the decoder's own threads (frame threads give the frames
// one thread gives, and hold a picture each).
StretchReaderPtr openStretchReader(const VideoOpening& opening, FrameIndexPtr index, int codecThreads = 1);

enum class StretchOutcome {
  read,      // every position's frame, as the forward decode gave it
  mismatch,  // the decode from the key frame did not give the forward decode's frames
  stopped,   // stop became true
};

// Decodes from key (the key frame for every one of positions, which are
// ascending and readable in the index) and hands each position's picture,
// as decoded, to got, in the order they come. On a mismatch some of the
// positions may have been given already, the others not.
StretchOutcome readStretch(StretchReader& reader, const KeyFrame& key, const std::vector<int>& positions,
                           const std::function<void(int position, DecodedPicture picture)>& got,
                           const std::function<bool()>& stop = {});

}  // namespace shotscene_internal
