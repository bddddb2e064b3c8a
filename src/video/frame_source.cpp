#include "video/frame_source.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <thread>

#include <opencv2/videoio.hpp>

#include "video/picture_data.h"
#include "video/thread_budget.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The reader's own limits: non-video packets in a row, and failed decode
// attempts, before one read gives up.
constexpr std::size_t kReaderReadAttempts = 4096;
constexpr std::size_t kReaderDecodeAttempts = 64;
// Failed reads in a row after which nothing more is expected: a damaged
// stretch longer than this ends the video, so a header that promises far
// more frames than the file holds cannot keep the source reading forever.
constexpr int kFailedReadsBeforeEnd = 100;

// One codec and pixel format whose direct decode the frame source tests show
// byte-identical to the reader; everything else reads through the reader.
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

// The reader's turn for the stream's display matrix, as a cv::rotate code;
// -1 for none. Only pure quarter turns are taken (a mirrored or skewed matrix
// has no proven equivalent); *proven is false for those.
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

// The rule for the whole video, checked once the container is open: the
// codec and pixel format, the colour tags and the turn are all ones the tests
// show byte-identical; each picture is checked again as it comes (shapeProven).
bool directDecodeProven(const AVStream& stream, bool rotationProven) {
  const AVCodecParameters& p = *stream.codecpar;
  return rotationProven && formatProven(p.codec_id, p.format) && colourTagsProven(p) &&
         (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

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

  ~DirectDecode() {
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

enum class Grab { picture, failed, ended };

}  // namespace

struct FrameSource {
  std::string path;
  int decoderThreads = 0;
  VideoProperties properties;
  std::unique_ptr<DirectDecode> direct;  // null: reading through the reader, or ended
  bool directPath = false;               // pictures so far came from the direct decode
  cv::VideoCapture reader;
  int64_t grabs = 0;                     // reads the reader would have made so far
  std::deque<std::pair<PictureResult, DecodedPicture>> ahead;
  bool ended = false;
};

namespace {

int chosenDecoderThreads(int requested) {
  return requested > 0 ? requested : runThreadBudget().decoderThreads;
}

// Opens the container and the decoder as the reader does: the first video
// stream, its codec's default decoder.
std::unique_ptr<DirectDecode> openDirect(const std::string& path, int threads) {
  auto d = std::make_unique<DirectDecode>();
  if (avformat_open_input(&d->format, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  if (avformat_find_stream_info(d->format, nullptr) < 0) return nullptr;
  for (unsigned i = 0; i < d->format->nb_streams; ++i) {
    if (d->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      d->stream = static_cast<int>(i);
      break;
    }
  }
  if (d->stream < 0) return nullptr;
  const AVStream& stream = *d->format->streams[d->stream];
  const AVCodecParameters& p = *stream.codecpar;
  bool rotationProven = false;
  d->shape.rotateCode = readerRotateCode(stream, &rotationProven);
  if (!directDecodeProven(stream, rotationProven)) return nullptr;
  const AVCodec* decoder = avcodec_find_decoder(p.codec_id);
  if (decoder == nullptr) return nullptr;
  d->codec = avcodec_alloc_context3(decoder);
  if (d->codec == nullptr || avcodec_parameters_to_context(d->codec, &p) < 0) return nullptr;
  d->codec->thread_count = threads;
  if (avcodec_open2(d->codec, decoder, nullptr) < 0) return nullptr;
  d->packet = av_packet_alloc();
  if (d->packet == nullptr || d->frame == nullptr) return nullptr;
  d->streamFrames = stream.nb_frames;
  d->shape.width = p.width;
  d->shape.height = p.height;
  return d;
}

// One read of the reader, step for step: a picture left in the decoder
// first, then packets until one gives a picture. A failed send ends the read
// (at end of file that is the drained decoder, for good).
Grab grabDirect(DirectDecode& d) {
  if (d.streamFrames > 0 && d.framesRead > d.streamFrames) return Grab::ended;
  bool valid = avcodec_receive_frame(d.codec, d.frame.get()) >= 0;
  std::size_t readAttempts = 0;
  std::size_t decodeAttempts = 0;
  while (!valid) {
    av_packet_unref(d.packet);
    int status = av_read_frame(d.format, d.packet);
    if (status == AVERROR(EAGAIN)) continue;
    if (status == AVERROR_EOF) {
      // An empty packet drains the pictures the decoder still holds.
      d.packet->data = nullptr;
      d.packet->size = 0;
      d.packet->stream_index = d.stream;
    }
    if (d.packet->stream_index != d.stream) {
      av_packet_unref(d.packet);
      if (++readAttempts > kReaderReadAttempts) return Grab::failed;
      continue;
    }
    const int sent = avcodec_send_packet(d.codec, d.packet);
    if (sent < 0) return sent == AVERROR_EOF ? Grab::ended : Grab::failed;
    status = avcodec_receive_frame(d.codec, d.frame.get());
    if (status >= 0) {
      valid = true;
    } else if (status != AVERROR(EAGAIN) && ++decodeAttempts > kReaderDecodeAttempts) {
      return Grab::failed;
    }
  }
  ++d.framesRead;
  return Grab::picture;
}

// The picture's shape as the reader's scaler would see it now.
ConversionShape shapeNow(const DirectDecode& d) {
  ConversionShape shape = d.shape;
  shape.codedWidth = d.codec->coded_width;
  shape.codedHeight = d.codec->coded_height;
  shape.pixelFormat = d.frame->format;
  return shape;
}

bool sameShape(const ConversionShape& a, const ConversionShape& b) {
  return a.codedWidth == b.codedWidth && a.codedHeight == b.codedHeight &&
         a.pixelFormat == b.pixelFormat;
}

// The reader keeps the scaler of its first picture for the whole video and
// cuts at the stream's size; only pictures that fit that plainly go direct.
bool shapeProven(const ConversionShape& shape, const AVFrame& frame, AVCodecID codec) {
  return shape.codedWidth >= shape.width && shape.codedHeight >= shape.height &&
         frame.width == shape.width && frame.height == shape.height &&
         formatProven(codec, shape.pixelFormat) && frame.hw_frames_ctx == nullptr;
}

// From here on the reader reads: it opens afresh and reads past the slots
// already handed out, so nothing is seeked.
bool switchToReader(FrameSource& source, int64_t readsDone) {
  source.direct.reset();
  source.directPath = false;
  if (!source.reader.open(source.path, cv::CAP_FFMPEG)) return false;
  cv::Mat skipped;
  for (int64_t r = 0; r < readsDone; ++r) source.reader.read(skipped);
  return true;
}

Grab grabThroughReader(FrameSource& source, DecodedPicture& picture) {
  auto data = std::make_shared<PictureData>();
  if (!source.reader.read(data->bgr)) return Grab::failed;
  picture.data = std::move(data);
  return Grab::picture;
}

Grab grabOnce(FrameSource& source, DecodedPicture& picture) {
  const int64_t readsDone = source.grabs++;
  if (source.direct == nullptr) return grabThroughReader(source, picture);
  DirectDecode& d = *source.direct;
  const Grab grab = grabDirect(d);
  if (grab != Grab::picture) return grab;
  const ConversionShape shape = shapeNow(d);
  if (!d.shapeFixed) {
    d.shape = shape;
    d.shapeFixed = true;
  }
  if (!sameShape(shape, d.shape) || !shapeProven(d.shape, *d.frame, d.codec->codec_id)) {
    if (!switchToReader(source, readsDone)) return Grab::ended;
    return grabThroughReader(source, picture);
  }
  auto data = std::make_shared<PictureData>();
  data->frame.reset(av_frame_alloc());
  if (data->frame == nullptr) return Grab::ended;
  av_frame_move_ref(data->frame.get(), d.frame.get());
  data->shape = d.shape;
  picture.data = std::move(data);
  return Grab::picture;
}

}  // namespace

void FrameSourceDeleter::operator()(FrameSource* source) const { delete source; }

FrameSourcePtr openFrameSource(const std::string& videoPath, int decoderThreads) {
  FrameSourcePtr source(new FrameSource);
  source->path = videoPath;
  source->decoderThreads = chosenDecoderThreads(decoderThreads);
  // The reader's own properties, so callers see exactly its numbers.
  if (!source->reader.open(videoPath, cv::CAP_FFMPEG)) return nullptr;
  source->properties.frameCount = source->reader.get(cv::CAP_PROP_FRAME_COUNT);
  source->properties.frameRate = source->reader.get(cv::CAP_PROP_FPS);
  source->properties.width = source->reader.get(cv::CAP_PROP_FRAME_WIDTH);
  source->properties.height = source->reader.get(cv::CAP_PROP_FRAME_HEIGHT);
  const bool upright = source->reader.get(cv::CAP_PROP_ORIENTATION_AUTO) != 0;
  source->direct = openDirect(videoPath, source->decoderThreads);
  if (source->direct != nullptr && !upright && source->direct->shape.rotateCode >= 0) {
    source->direct.reset();
  }
  source->directPath = source->direct != nullptr;
  if (source->directPath) source->reader.release();
  return source;
}

VideoProperties videoProperties(const FrameSource& source) { return source.properties; }

bool decodesDirectly(const FrameSource& source) { return source.directPath; }

PictureResult nextPicture(FrameSource& source, DecodedPicture& picture) {
  picture.data.reset();
  if (!source.ahead.empty()) {
    const PictureResult result = source.ahead.front().first;
    picture = std::move(source.ahead.front().second);
    source.ahead.pop_front();
    return result;
  }
  if (source.ended) return PictureResult::end;
  Grab grab = grabOnce(source, picture);
  if (grab == Grab::picture) return PictureResult::picture;
  // A failed read is an unreadable slot only when a picture follows; reading
  // on now gives the same as reading on later, since nothing else moves the decoder.
  for (int failed = 1; grab == Grab::failed && failed < kFailedReadsBeforeEnd; ++failed) {
    DecodedPicture later;
    grab = grabOnce(source, later);
    if (grab == Grab::picture) {
      for (int slot = 1; slot < failed; ++slot) source.ahead.emplace_back(PictureResult::unreadable, DecodedPicture{});
      source.ahead.emplace_back(PictureResult::picture, std::move(later));
      return PictureResult::unreadable;
    }
  }
  source.ended = true;
  source.direct.reset();
  source.reader.release();
  return PictureResult::end;
}
