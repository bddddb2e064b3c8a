#pragma once
// Forward reads of one video that start on the direct decode and switch to
// the reader, for good, at the first picture whose shape is not proven: the
// reader opens afresh and reads past the slots already handed out, so
// nothing is seeked and the frames stay the reader's own.
#include <cstdint>
#include <memory>
#include <string>

#include "video/direct_decode.h"
#include "video/frame_source.h"
#include "video/media_reader.h"
#include "video/read_outcome.h"

namespace shotscene_internal {

struct SwitchingReads {
  std::string path;
  std::unique_ptr<DirectDecode> direct;  // null: reading through the reader, or ended
  bool directPath = false;               // pictures so far came from the direct decode
  MediaReader reader;
  int64_t reads = 0;                     // reads the reader would have made so far
};

// The next read, from whichever side reads now.
ReadOutcome readSwitching(SwitchingReads& reads, DecodedPicture& picture);

// Closes both sides once the video has ended.
void closeSwitchingReads(SwitchingReads& reads);

}  // namespace shotscene_internal
