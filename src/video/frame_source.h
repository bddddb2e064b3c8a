#pragma once
// The frames of one video in decoding order, exactly as
// cv::VideoCapture(path, cv::CAP_FFMPEG).read delivers them, from one forward
// decode that never seeks. The decoding thread only decodes: it hands out
// pictures that are not yet colour-converted, and the thread that analyses a
// picture turns it into a BGR image with its own converter, so the conversion
// runs on every core instead of on the one decoding thread.
//
// Where the direct decode is not known to give the reader's exact bytes (see
// proven_formats.h for the rule), the source reads through cv::VideoCapture
// instead and its pictures are BGR already; callers never see the difference.
// Like every open, it takes only local regular files as media (media_open.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace shotscene_internal {

// What the container says, as cv::VideoCapture reports it (CAP_PROP_*).
// frameCount is a hint for sizing and progress only, never a limit.
struct VideoProperties {
  double frameCount = 0;
  double frameRate = 0;
  double width = 0;
  double height = 0;
};

struct FrameSource;
struct PictureData;
struct PictureConverter;

// One decoded picture, reference-counted: copies share the decoder's buffer.
struct DecodedPicture {
  std::shared_ptr<const PictureData> data;  // empty: no picture
};

enum class PictureResult {
  picture,     // the next frame
  unreadable,  // a frame slot the reader gives back empty (read returns an empty image)
  end,         // the video has no more frames
};

struct FrameSourceDeleter {
  void operator()(FrameSource* source) const;
};
using FrameSourcePtr = std::unique_ptr<FrameSource, FrameSourceDeleter>;

struct PictureConverterDeleter {
  void operator()(PictureConverter* converter) const;
};
using PictureConverterPtr = std::unique_ptr<PictureConverter, PictureConverterDeleter>;

// Null when the video cannot be opened or is refused. decoderThreads 0 lets
// the source choose.
FrameSourcePtr openFrameSource(const std::string& videoPath, int decoderThreads = 0);

// What opening a video learned: enough to open it again for a later pass
// without asking the reader a second time.
struct VideoOpening {
  std::string path;
  VideoProperties properties;
  bool upright = false;  // the reader turns pictures upright as the stream says
  bool direct = false;   // the direct decode was taken at the start
};
VideoOpening videoOpening(const FrameSource& source);

// The video from its first frame again, opened as the first time was: where
// that one decoded directly, only the direct decode is opened. Null when it
// can no longer be opened.
FrameSourcePtr reopenFrameSource(const VideoOpening& opening, int decoderThreads = 0);

VideoProperties videoProperties(const FrameSource& source);

// Whether the first frame slot holds a picture, asked before any frame is
// read. The slot is read and held: the next nextPicture still gives it.
bool firstFrameDecodes(FrameSource& source);

// True when pictures come from the direct decode, false when through the reader.
bool decodesDirectly(const FrameSource& source);

// The next frame in decoding order. After end, every call gives end again.
PictureResult nextPicture(FrameSource& source, DecodedPicture& picture);

// One per converting thread; never shared between threads.
PictureConverterPtr createPictureConverter();

// The picture as the reader's 8-bit BGR image (continuous, the reader's size).
// bgr's buffer is reused when it already has the right size and type.
void convertPicture(PictureConverter& converter, const DecodedPicture& picture, cv::Mat& bgr);

// The same without copying the picture out of the converter: a view of the
// converter's own image, valid until its next conversion, its rows padded
// where the conversion pads them. Empty for an empty picture.
const cv::Mat& convertPictureView(PictureConverter& converter, const DecodedPicture& picture);

// The picture converted band by band, top to bottom: take gets each band of
// rows (8-bit BGR, the reader's width; a view valid during the call only),
// the rows together those convertPictureView gives. Where the conversion is
// known to give the same rows a band at a time, only one band is held and
// the whole picture is never written out; elsewhere the whole picture is
// converted first and handed on in bands. False, and nothing taken, for an
// empty picture or one that cannot be converted. bandRows (even) fixes the
// rows a band holds, 0 as many as keep a band in a core's own cache.
bool convertPictureInBands(PictureConverter& converter, const DecodedPicture& picture,
                           const std::function<void(const cv::Mat& band)>& take, int bandRows = 0);

// The size of the converted picture, known before converting it; empty for
// an empty picture or one that converts to nothing.
cv::Size convertedSize(const DecodedPicture& picture);

// Whether convertPictureInBands converts this picture a band at a time.
bool picturesConvertInBands(const DecodedPicture& picture);

// The presentation timestamp of every frame slot handed out so far, in the
// stream's ticks (video/frame_times.h: kNoFrameTime for an unreadable slot),
// as the direct decode gives it; false when a picture came through the
// reader, which gives no exact times: frameTimestamps then tells them.
bool decodedFrameTimes(const FrameSource& source, std::vector<int64_t>& ticks);

// What the decode records for finding its frames again (frame_index.h),
// fingerprints included from the next slot on; ask before the first slot is
// handed out. Shared: the record grows as the decode goes on.
class FrameIndex;
std::shared_ptr<FrameIndex> followFrameIndex(FrameSource& source);

// Bytes the picture holds, for bounding the pictures in flight.
std::size_t pictureBytes(const DecodedPicture& picture);

}  // namespace shotscene_internal
