#include "video/reader_switch.h"

#include "video/media_open.h"
#include "video/proven_formats.h"

namespace shotscene_internal {

namespace {

// One read of the reader. A damaged stream can make it throw (a header that
// claims a larger picture than the decoder gives): that frame is unreadable.
bool readerRead(MediaReader& reader, cv::Mat& image) {
  try {
    return reader.read(image);
  } catch (const cv::Exception&) {
    image.release();
    return false;
  }
}

bool switchToReader(SwitchingReads& reads, int64_t readsDone) {
  reads.direct.reset();
  reads.directPath = false;
  if (!openMediaReader(reads.path, reads.reader)) return false;
  cv::Mat skipped;
  for (int64_t r = 0; r < readsDone; ++r) readerRead(reads.reader, skipped);
  return true;
}

ReadOutcome readThroughReader(SwitchingReads& reads, DecodedPicture& picture) {
  auto data = std::make_shared<PictureData>();
  if (!readerRead(reads.reader, data->bgr)) return ReadOutcome::failed;
  picture.data = std::move(data);
  return ReadOutcome::picture;
}

}  // namespace

ReadOutcome readSwitching(SwitchingReads& reads, DecodedPicture& picture) {
  const int64_t readsDone = reads.reads++;
  if (reads.direct == nullptr) return readThroughReader(reads, picture);
  DirectDecode& d = *reads.direct;
  const ReadOutcome outcome = readDirect(d);
  if (outcome != ReadOutcome::picture) return outcome;
  const ConversionShape shape = shapeNow(d);
  // A stream whose header claims a larger picture than the decoder codes: the
  // reader cannot read such a frame either.
  if (shape.width > shape.codedWidth || shape.height > shape.codedHeight) return ReadOutcome::failed;
  if (!d.shapeFixed) {
    d.shape = shape;
    d.shapeFixed = true;
  }
  if (!sameShape(shape, d.shape) || !shapeProven(d.shape, *d.frame, d.codec->codec_id)) {
    if (!switchToReader(reads, readsDone)) return ReadOutcome::ended;
    return readThroughReader(reads, picture);
  }
  auto data = std::make_shared<PictureData>();
  data->frame.reset(av_frame_alloc());
  if (data->frame == nullptr) return ReadOutcome::ended;
  av_frame_move_ref(data->frame.get(), d.frame.get());
  data->shape = d.shape;
  picture.data = std::move(data);
  return ReadOutcome::picture;
}

void closeSwitchingReads(SwitchingReads& reads) {
  reads.direct.reset();
  reads.reader.release();
}

}  // namespace shotscene_internal
