#pragma once
// What a decoded picture carries between the decoding thread and the thread
// that converts it; shared by the source and the converter only.
#include <memory>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/frame.h>
}

namespace shotscene_internal {

struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// How the reader turns its decoded picture into BGR: one scaler at the coded
// size, the picture cut to the stream's size, then turned upright.
struct ConversionShape {
  int codedWidth = 0;
  int codedHeight = 0;
  int pixelFormat = -1;  // AVPixelFormat
  int width = 0;         // the stream's size, before turning
  int height = 0;
  int rotateCode = -1;   // cv::RotateFlags, or -1 to leave as decoded
};

struct PictureData {
  FramePtr frame;      // direct decode: the decoder's picture, not yet converted
  ConversionShape shape;
  cv::Mat bgr;         // through the reader: already BGR
};

}  // namespace shotscene_internal
