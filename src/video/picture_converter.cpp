#include <opencv2/core.hpp>

#include "video/frame_source.h"
#include "video/picture_data.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

// The reader's conversion: bicubic, no colour details, source and target at
// the coded size into a 32-byte-aligned picture, then cut to the stream's
// size and turned upright. Any change here (accurate rounding, the visible
// size instead of the coded one) changes bytes.
struct PictureConverter {
  SwsContext* scaler = nullptr;
  // The BGR picture, laid out as FFmpeg lays out a frame (rows 32-byte
  // aligned, height padded) but held by OpenCV: FFmpeg's cap on a single
  // buffer is for runaway parsers, not for a large picture.
  cv::Mat targetBuffer;
  uint8_t* targetData[4] = {nullptr, nullptr, nullptr, nullptr};
  int targetLinesize[4] = {0, 0, 0, 0};
  ConversionShape shape;
  cv::Mat view;     // of the target, or of a picture that came converted
  cv::Mat rotated;  // owned: the target turned upright

  ~PictureConverter() { sws_freeContext(scaler); }
};

namespace {

bool prepareTarget(PictureConverter& c, const ConversionShape& shape) {
  const bool sameTarget = c.scaler != nullptr && c.shape.codedWidth == shape.codedWidth &&
                          c.shape.codedHeight == shape.codedHeight &&
                          c.shape.pixelFormat == shape.pixelFormat;
  if (sameTarget) return true;
  c.scaler = sws_getCachedContext(c.scaler, shape.codedWidth, shape.codedHeight,
                                  static_cast<AVPixelFormat>(shape.pixelFormat), shape.codedWidth,
                                  shape.codedHeight, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                                  nullptr);
  if (c.scaler == nullptr) return false;
  c.targetBuffer.release();
  c.targetData[0] = nullptr;
  // The row length av_frame_get_buffer would choose for 32-byte alignment.
  int linesizes[4] = {0, 0, 0, 0};
  for (int align = 1; align <= 32; align += align) {
    if (av_image_fill_linesizes(linesizes, AV_PIX_FMT_BGR24, FFALIGN(shape.codedWidth, align)) < 0) return false;
    if ((linesizes[0] & 31) == 0) break;
  }
  // Padded rows and a spare row, as FFmpeg pads its frames for the scaler's wide writes.
  const int rows = FFALIGN(shape.codedHeight, 32) + 1;
  c.targetBuffer.create(rows, linesizes[0], CV_8UC1);
  c.targetData[0] = c.targetBuffer.data;
  c.targetLinesize[0] = linesizes[0];
  c.shape = shape;
  return true;
}

}  // namespace

void PictureConverterDeleter::operator()(PictureConverter* converter) const { delete converter; }

PictureConverterPtr createPictureConverter() { return PictureConverterPtr(new PictureConverter); }

const cv::Mat& convertPictureView(PictureConverter& converter, const DecodedPicture& picture) {
  converter.view.release();
  if (picture.data == nullptr) return converter.view;
  const PictureData& data = *picture.data;
  if (data.frame == nullptr) {
    converter.view = data.bgr;
    return converter.view;
  }
  const ConversionShape& shape = data.shape;
  if (!prepareTarget(converter, shape) || converter.targetData[0] == nullptr) return converter.view;
  sws_scale(converter.scaler, data.frame->data, data.frame->linesize, 0, shape.codedHeight,
            converter.targetData, converter.targetLinesize);
  // A stream whose header claims more than its coded pictures hold has nothing to cut.
  if (shape.width > shape.codedWidth || shape.height > shape.codedHeight) return converter.view;
  const cv::Mat cut(shape.height, shape.width, CV_8UC3, converter.targetData[0],
                    static_cast<std::size_t>(converter.targetLinesize[0]));
  if (shape.rotateCode >= 0) {
    cv::rotate(cut, converter.rotated, shape.rotateCode);
    converter.view = converter.rotated;
  } else {
    converter.view = cut;
  }
  return converter.view;
}

void convertPicture(PictureConverter& converter, const DecodedPicture& picture, cv::Mat& bgr) {
  const cv::Mat& view = convertPictureView(converter, picture);
  if (view.empty()) {
    bgr.release();
  } else {
    view.copyTo(bgr);
  }
}

std::size_t pictureBytes(const DecodedPicture& picture) {
  if (picture.data == nullptr) return 0;
  const PictureData& data = *picture.data;
  if (data.frame == nullptr) return data.bgr.total() * data.bgr.elemSize();
  std::size_t bytes = 0;
  for (const AVBufferRef* buffer : data.frame->buf) {
    if (buffer != nullptr) bytes += buffer->size;
  }
  return bytes;
}
