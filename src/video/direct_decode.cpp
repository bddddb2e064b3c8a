#include "video/direct_decode.h"

#include <cmath>

#include "video/media_open.h"
#include "video/proven_formats.h"
#include "video/thread_budget.h"

namespace shotscene_internal {

namespace {

// The reader's own limits: non-video packets in a row, and failed decode
// attempts, before one read gives up.
constexpr std::size_t kReaderReadAttempts = 4096;
constexpr std::size_t kReaderDecodeAttempts = 64;

}  // namespace

DirectDecode::~DirectDecode() {
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
}

std::unique_ptr<DirectDecode> openDirectDecode(const std::string& path, int threads, bool anyFormat, bool smallest) {
  auto d = std::make_unique<DirectDecode>();
  d->format = openMediaContainer(path);
  if (d->format == nullptr) return nullptr;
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
  if (!anyFormat && !directDecodeProven(stream, rotationProven)) return nullptr;
  const AVCodec* decoder = avcodec_find_decoder(p.codec_id);
  if (decoder == nullptr) return nullptr;
  d->codec = avcodec_alloc_context3(decoder);
  if (d->codec == nullptr || avcodec_parameters_to_context(d->codec, &p) < 0) return nullptr;
  d->codec->thread_count = threadsForFrames(threads, static_cast<double>(stream.nb_frames));
  if (smallest) d->codec->lowres = decoder->max_lowres;
  if (avcodec_open2(d->codec, decoder, nullptr) < 0) return nullptr;
  d->packet = av_packet_alloc();
  if (d->packet == nullptr || d->frame == nullptr) return nullptr;
  d->streamFrames = stream.nb_frames;
  d->shape.width = p.width;
  d->shape.height = p.height;
  return d;
}

// Step for step the reader's read: a picture left in the decoder first, then
// packets until one gives a picture. A failed send ends the read (at end of
// file that is the drained decoder, for good).
ReadOutcome readDirect(DirectDecode& d) {
  if (d.streamFrames > 0 && d.framesRead > d.streamFrames) return ReadOutcome::ended;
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
      if (++readAttempts > kReaderReadAttempts) return ReadOutcome::failed;
      continue;
    }
    if (d.keys != nullptr && (d.packet->flags & AV_PKT_FLAG_KEY) != 0) {
      d.keys->addKeyPacket({d.packet->pts, d.packet->dts, d.packet->pos, d.packet->size});
    }
    const int sent = avcodec_send_packet(d.codec, d.packet);
    if (sent < 0) return sent == AVERROR_EOF ? ReadOutcome::ended : ReadOutcome::failed;
    status = avcodec_receive_frame(d.codec, d.frame.get());
    if (status >= 0) {
      valid = true;
    } else if (status != AVERROR(EAGAIN) && ++decodeAttempts > kReaderDecodeAttempts) {
      return ReadOutcome::failed;
    }
  }
  ++d.framesRead;
  return ReadOutcome::picture;
}

namespace {

// The reader's own rules: a rate as a double, and nothing below this counts.
constexpr double kReaderZero = 0.000025;

double asDouble(AVRational r) { return r.num == 0 || r.den == 0 ? 0. : double(r.num) / double(r.den); }

}  // namespace

bool plainProperties(const DirectDecode& d, PlainProperties& properties) {
  const AVStream& stream = *d.format->streams[d.stream];
  if (av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr) != nullptr) return false;
  const double rate = asDouble(stream.avg_frame_rate);
  if (!(rate >= kReaderZero)) return false;
  double count = static_cast<double>(stream.nb_frames);
  if (stream.nb_frames <= 0) {
    // Without a count the reader takes the duration times the rate.
    if (stream.nb_frames < 0 || d.format->duration == AV_NOPTS_VALUE || d.format->duration <= 0) return false;
    const double seconds = double(d.format->duration) / double(AV_TIME_BASE);
    if (seconds < kReaderZero) return false;
    count = static_cast<double>(static_cast<int64_t>(std::floor(seconds * rate + 0.5)));
  }
  properties.frameCount = count;
  properties.frameRate = rate;
  properties.width = d.codec->width;
  properties.height = d.codec->height;
  return true;
}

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

}  // namespace shotscene_internal
