/*
 * Turns a decoded picture into BGR, either as a view into the converter's memory or as a copy. A
 * picture that is already BGR passes straight on; a decoder's frame is scaled, cut and turned. The
 * scaler and its target frame are kept from picture to picture, so two threads must not share a
 * converter at the same time.
 */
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
  FramePtr target{av_frame_alloc()};
  ConversionShape shape;
  cv::Mat view;     // of the target, or of a picture that came converted
  cv::Mat rotated;  // owned: the target turned upright

  ~PictureConverter() { sws_freeContext(scaler); }
};

namespace {

// Width, height and rotateCode are not compared: they touch neither the scaler nor its target, and
// the caller takes them from each picture.
bool prepareTarget(PictureConverter& c, const ConversionShape& shape) {
  const bool sameTarget = c.scaler != nullptr && c.shape.codedWidth == shape.codedWidth &&
                          c.shape.codedHeight == shape.codedHeight &&
                          c.shape.pixelFormat == shape.pixelFormat;
  if (sameTarget) return true;
  // Frees the old context when the parameters differ, so the result must replace the pointer even
  // when it is null.
  c.scaler = sws_getCachedContext(c.scaler, shape.codedWidth, shape.codedHeight,
                                  static_cast<AVPixelFormat>(shape.pixelFormat), shape.codedWidth,
                                  shape.codedHeight, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                                  nullptr);
  if (c.scaler == nullptr) return false;
  av_frame_unref(c.target.get());
  c.target->format = AV_PIX_FMT_BGR24;
  c.target->width = shape.codedWidth;
  c.target->height = shape.codedHeight;
  if (av_frame_get_buffer(c.target.get(), 32) != 0) return false;
  c.shape = shape;
  return true;
}

}  // namespace

void PictureConverterDeleter::operator()(PictureConverter* converter) const { delete converter; }

PictureConverterPtr createPictureConverter() { return PictureConverterPtr(new PictureConverter); }

// The view holds until the next call on this converter, which may write over its pixels; it is
// empty when nothing could be converted.
const cv::Mat& convertPictureView(PictureConverter& converter, const DecodedPicture& picture) {
  converter.view.release();
  if (picture.data == nullptr) return converter.view;
  const PictureData& data = *picture.data;
  if (data.frame == nullptr) {
    converter.view = data.bgr;
    return converter.view;
  }
  const ConversionShape& shape = data.shape;
  if (!prepareTarget(converter, shape) || converter.target->data[0] == nullptr) return converter.view;
  AVFrame& target = *converter.target;
  sws_scale(converter.scaler, data.frame->data, data.frame->linesize, 0, shape.codedHeight,
            target.data, target.linesize);
  // With 1920x1080 coded as 1920x1088, all 1088 rows are converted and this header shows the first
  // 1080. The step is linesize because padding can make a row longer than width times 3.
  const cv::Mat cut(shape.height, shape.width, CV_8UC3, target.data[0],
                    static_cast<std::size_t>(target.linesize[0]));
  // 0 is a real turn, cv::ROTATE_90_CLOCKWISE, so only a negative code means none.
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
  // Whole buffers count, padding included, since the frame keeps all of that memory alive.
  for (const AVBufferRef* buffer : data.frame->buf) {
    if (buffer != nullptr) bytes += buffer->size;
  }
  return bytes;
}
