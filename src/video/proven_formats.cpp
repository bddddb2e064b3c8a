#include "video/proven_formats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

namespace shotscene_internal {

namespace {

// One codec and pixel format whose direct decode the frame source tests show
// byte-identical to the reader.
struct ProvenFormat {
  AVCodecID codec;
  AVPixelFormat pixelFormat;
};

constexpr ProvenFormat kProvenFormats[] = {
    {AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P},       {AV_CODEC_ID_H264, AV_PIX_FMT_YUV422P},
    {AV_CODEC_ID_H264, AV_PIX_FMT_YUV444P},       {AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P10LE},
    {AV_CODEC_ID_MPEG2VIDEO, AV_PIX_FMT_YUV420P}, {AV_CODEC_ID_MPEG1VIDEO, AV_PIX_FMT_YUV420P},
    {AV_CODEC_ID_VP9, AV_PIX_FMT_YUV420P},        {AV_CODEC_ID_FFV1, AV_PIX_FMT_YUV420P},
    {AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0},        {AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P},
};

// Colour tags are never handed to the reader's scaler, so they cannot change
// its bytes; still only the tags the tests cover are taken directly.
bool colourTagsProven(const AVCodecParameters& p) {
  const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(p.format));
  const bool rgb = format != nullptr && (format->flags & AV_PIX_FMT_FLAG_RGB) != 0;
  const bool jpeg = p.format == AV_PIX_FMT_YUVJ420P;
  // MJPEG says BT.601 and full range, FFV1 RGB says RGB and full range.
  const bool spaceKnown = p.color_space == AVCOL_SPC_UNSPECIFIED || p.color_space == AVCOL_SPC_BT709 ||
                          (rgb && p.color_space == AVCOL_SPC_RGB) ||
                          (jpeg && p.color_space == AVCOL_SPC_BT470BG);
  const bool primariesKnown = p.color_primaries == AVCOL_PRI_UNSPECIFIED || p.color_primaries == AVCOL_PRI_BT709;
  const bool transferKnown = p.color_trc == AVCOL_TRC_UNSPECIFIED || p.color_trc == AVCOL_TRC_BT709;
  const bool rangeKnown = p.color_range == AVCOL_RANGE_UNSPECIFIED || p.color_range == AVCOL_RANGE_MPEG ||
                          ((jpeg || rgb) && p.color_range == AVCOL_RANGE_JPEG);
  return spaceKnown && primariesKnown && transferKnown && rangeKnown;
}

bool formatProven(AVCodecID codec, int pixelFormat) {
  return std::any_of(std::begin(kProvenFormats), std::end(kProvenFormats), [&](const ProvenFormat& f) {
    return f.codec == codec && f.pixelFormat == pixelFormat;
  });
}

}  // namespace

int readerRotateCode(const AVStream& stream, bool* proven) {
  *proven = true;
  const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (matrix == nullptr) return -1;
  const int32_t* m = reinterpret_cast<const int32_t*>(matrix);
  const double degrees = av_display_rotation_get(m);
  if (!std::isfinite(degrees)) {
    *proven = false;
    return -1;
  }
  int angle = static_cast<int>(std::lround(degrees));
  if (angle < 0) angle += 360;
  // A pure quarter turn has two zero entries on one diagonal and unit entries elsewhere.
  const bool quarterTurn = (m[0] == 0 && m[4] == 0 && std::abs(m[1]) == 1 << 16 && m[1] == -m[3]) ||
                           (m[1] == 0 && m[3] == 0 && std::abs(m[0]) == 1 << 16 && m[0] == m[4]);
  if (!quarterTurn || m[2] != 0 || m[5] != 0 || m[6] != 0 || m[7] != 0 || m[8] != 1 << 30) {
    *proven = false;
    return -1;
  }
  switch (angle) {
    case 0: return -1;
    case 90: return cv::ROTATE_90_CLOCKWISE;
    case 180: return cv::ROTATE_180;
    case 270: return cv::ROTATE_90_COUNTERCLOCKWISE;
    default: *proven = false; return -1;
  }
}

bool directDecodeProven(const AVStream& stream, bool rotationProven) {
  const AVCodecParameters& p = *stream.codecpar;
  return rotationProven && formatProven(p.codec_id, p.format) && colourTagsProven(p) &&
         (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// The reader keeps the scaler of its first picture for the whole video and
// cuts at the stream's size; only pictures that fit that plainly go direct.
bool shapeProven(const ConversionShape& shape, const AVFrame& frame, AVCodecID codec) {
  return shape.codedWidth >= shape.width && shape.codedHeight >= shape.height &&
         frame.width == shape.width && frame.height == shape.height &&
         formatProven(codec, shape.pixelFormat) && frame.hw_frames_ctx == nullptr;
}

}  // namespace shotscene_internal
