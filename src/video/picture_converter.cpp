#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

#include <opencv2/core.hpp>

#include "video/frame_source.h"
#include "video/picture_data.h"
#include "video/yuv_to_bgr.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace shotscene_internal {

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
  // Converting band by band: the rows of one band, laid out as the target's.
  cv::Mat bandBuffer;
  // Where a faster kernel is shown to give the scaler's bytes, its coefficients.
  std::optional<YuvToBgrCoefficients> rowConversion;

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
  c.rowConversion = provenRowConversion(c.scaler, shape.codedWidth, shape.pixelFormat);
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

namespace {

// Converted rows held at once when converting band by band: a few tens of
// rows at ordinary sizes, small enough to stay in a core's own cache while
// the next steps read them.
constexpr int kBandBytes = 128 * 1024;

// Where the scaler converts a picture row by row, each row from its own
// source rows alone: the special converters for a picture of the same size,
// from planar 4:2:0 and 4:2:2 (in an even number of rows, which they need)
// and from packed RGB with a spare byte. There a band of source rows gives
// exactly the rows a whole conversion gives (the frame source tests hold it
// so on every format below); the general scaler's filters reach across the
// bands and it converts whole pictures only.
bool convertsRowByRow(const ConversionShape& shape) {
  switch (static_cast<AVPixelFormat>(shape.pixelFormat)) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
      return shape.codedHeight % 2 == 0;
    case AV_PIX_FMT_BGR0:
      return true;
    default:
      return false;
  }
}

bool convertibleInBands(const PictureData& data) {
  const ConversionShape& shape = data.shape;
  return data.frame != nullptr && shape.rotateCode < 0 && shape.width <= shape.codedWidth &&
         shape.height <= shape.codedHeight && convertsRowByRow(shape);
}

// A row count of the band: even, as 4:2:0 slices must be, and at least two.
int rowsOfBand(int asked, int rowBytes) {
  const int rows = asked > 0 ? asked : kBandBytes / std::max(1, rowBytes);
  return std::max(2, rows & ~1);
}

}  // namespace

cv::Size convertedSize(const DecodedPicture& picture) {
  if (picture.data == nullptr) return {};
  const PictureData& data = *picture.data;
  if (data.frame == nullptr) return data.bgr.size();
  const ConversionShape& shape = data.shape;
  if (shape.width > shape.codedWidth || shape.height > shape.codedHeight) return {};
  const bool quarterTurn = shape.rotateCode == cv::ROTATE_90_CLOCKWISE || shape.rotateCode == cv::ROTATE_90_COUNTERCLOCKWISE;
  return quarterTurn ? cv::Size(shape.height, shape.width) : cv::Size(shape.width, shape.height);
}

bool picturesConvertInBands(const DecodedPicture& picture) {
  return picture.data != nullptr && convertibleInBands(*picture.data);
}

bool convertPictureInBands(PictureConverter& converter, const DecodedPicture& picture,
                           const std::function<void(const cv::Mat& band)>& take, int bandRows) {
  if (!picturesConvertInBands(picture)) {
    const cv::Mat& view = convertPictureView(converter, picture);
    if (view.empty()) return false;
    const int rows = rowsOfBand(bandRows, view.cols * 3);
    for (int y = 0; y < view.rows; y += rows) take(view.rowRange(y, std::min(view.rows, y + rows)));
    return true;
  }
  const PictureData& data = *picture.data;
  const ConversionShape& shape = data.shape;
  if (!prepareTarget(converter, shape)) return false;
  converter.view.release();
  const int linesize = converter.targetLinesize[0];
  const int rows = rowsOfBand(bandRows, linesize);
  // A spare row, as the whole target has, for the converter's wide writes.
  if (converter.bandBuffer.rows != rows + 1 || converter.bandBuffer.cols != linesize) {
    converter.bandBuffer.create(rows + 1, linesize, CV_8UC1);
  }
  const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(shape.pixelFormat));
  if (format == nullptr) return false;
  if (converter.rowConversion) {
    // Row by row, only the rows and columns of the picture.
    const AVFrame& frame = *data.frame;
    for (int y = 0; y < shape.height; y += rows) {
      const int count = std::min(rows, shape.height - y);
      for (int r = 0; r < count; ++r) {
        const int row = y + r;
        const int chromaRow = row >> format->log2_chroma_h;
        yuvRowToBgr(*converter.rowConversion, frame.data[0] + static_cast<std::ptrdiff_t>(row) * frame.linesize[0],
                    frame.data[1] + static_cast<std::ptrdiff_t>(chromaRow) * frame.linesize[1],
                    frame.data[2] + static_cast<std::ptrdiff_t>(chromaRow) * frame.linesize[2], shape.width,
                    converter.bandBuffer.ptr(r), YuvKernel::kAvx512);
      }
      take(cv::Mat(count, shape.width, CV_8UC3, converter.bandBuffer.data, static_cast<std::size_t>(linesize)));
    }
    return true;
  }
  // Every coded row goes through the scaler, in order, so that it ends the
  // picture as a whole conversion does; rows below the picture are not handed on.
  for (int y = 0; y < shape.codedHeight; y += rows) {
    const int count = std::min(rows, shape.codedHeight - y);
    const std::uint8_t* source[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int plane = 0; plane < 4 && data.frame->data[plane] != nullptr; ++plane) {
      const int planeRow = plane == 1 || plane == 2 ? y >> format->log2_chroma_h : y;
      source[plane] = data.frame->data[plane] + static_cast<std::ptrdiff_t>(planeRow) * data.frame->linesize[plane];
    }
    // The scaler writes a slice's rows where they lie in the whole picture:
    // the band's place, as if the picture began that many rows above it.
    std::uint8_t* target[4] = {reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(converter.bandBuffer.data) -
                                                               static_cast<std::uintptr_t>(y) * static_cast<std::uintptr_t>(linesize)),
                               nullptr, nullptr, nullptr};
    const int targetLinesize[4] = {linesize, 0, 0, 0};
    if (sws_scale(converter.scaler, source, data.frame->linesize, y, count, target, targetLinesize) != count) return false;
    const int shown = std::min(count, shape.height - y);
    if (shown > 0) take(cv::Mat(shown, shape.width, CV_8UC3, converter.bandBuffer.data, static_cast<std::size_t>(linesize)));
  }
  return true;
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

}  // namespace shotscene_internal
