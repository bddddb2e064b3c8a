#pragma once
// Which streams and pictures the direct decode takes: only the codecs, pixel
// formats, colour tags, turns and shapes that the frame source tests show
// byte-identical to the reader. Everything else reads through the reader.
#include "video/picture_data.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
}

namespace shotscene_internal {

// The reader's turn for the stream's display matrix, as a cv::rotate code;
// -1 for none. Only pure quarter turns are taken; *proven is false for any
// other matrix.
int readerRotateCode(const AVStream& stream, bool* proven);

// The rule for the whole video, checked once the container is open: codec,
// pixel format, colour tags and turn.
bool directDecodeProven(const AVStream& stream, bool rotationProven);

// The rule for each picture as it comes: the shape the reader's one scaler
// was fixed to by the first picture, and a proven pixel format.
bool shapeProven(const ConversionShape& shape, const AVFrame& frame, AVCodecID codec);

}  // namespace shotscene_internal
