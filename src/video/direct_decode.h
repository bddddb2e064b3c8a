#pragma once
// The direct decode: the container and the decoder opened as the reader
// opens them (the first video stream, its codec's default decoder), read one
// picture at a time step for step as the reader reads.
#include <cstdint>
#include <memory>
#include <string>

#include "video/frame_index.h"
#include "video/picture_data.h"
#include "video/read_outcome.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace shotscene_internal {

struct DirectDecode {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  FramePtr frame{av_frame_alloc()};
  int stream = -1;
  int64_t streamFrames = 0;  // the container's count; the reader stops one past it
  int64_t framesRead = 0;
  ConversionShape shape;     // fixed by the first picture, as the reader's scaler is
  bool shapeFixed = false;
  FrameIndex* keys = nullptr;  // when given, takes every key packet of the stream as it is read

  DirectDecode() = default;
  DirectDecode(const DirectDecode&) = delete;
  DirectDecode& operator=(const DirectDecode&) = delete;
  ~DirectDecode();
};

// Null when the file cannot be opened or its stream is not one the direct
// decode is proven on (see proven_formats.h); anyFormat takes every stream
// the reader would, for a decode whose pictures are never shown (their
// times); smallest decodes them at the least size the decoder offers.
std::unique_ptr<DirectDecode> openDirectDecode(const std::string& path, int threads, bool anyFormat = false,
                                               bool smallest = false);

// One read of the reader: the next picture into d.frame, a failed read, or the end.
ReadOutcome readDirect(DirectDecode& d);

// The picture in d.frame's shape as the reader's scaler would see it now.
ConversionShape shapeNow(const DirectDecode& d);

bool sameShape(const ConversionShape& a, const ConversionShape& b);

// What the reader would report of the stream, where the container states it
// plainly: a frame rate, a frame count or a duration, and no turn. False
// where only the reader itself can say.
struct PlainProperties {
  double frameCount = 0;
  double frameRate = 0;
  double width = 0;
  double height = 0;
};
bool plainProperties(const DirectDecode& d, PlainProperties& properties);

}  // namespace shotscene_internal
