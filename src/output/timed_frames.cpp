#include "output/timed_frames.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "output/shot_split_ffmpeg.h"

namespace shotscene_internal {

struct TimedFrameStream {
  FfmpegChild* child = nullptr;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  bool failed = false;  // ffmpeg stopped reading
  int64_t lastTime = INT64_MIN;
};

namespace {

constexpr AVRational kMicroseconds = {1, 1000000};
constexpr int kBufferBytes = 1 << 16;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int writeToPipe(void* opaque, const uint8_t* bytes, int size) {
#else
int writeToPipe(void* opaque, uint8_t* bytes, int size) {
#endif
  TimedFrameStream& stream = *static_cast<TimedFrameStream*>(opaque);
  if (stream.failed || !feedFfmpeg(*stream.child, bytes, static_cast<std::size_t>(size))) {
    stream.failed = true;
    return AVERROR(EPIPE);
  }
  return size;
}

int64_t microseconds(double seconds) { return std::llround(seconds * 1e6); }

}  // namespace

void TimedFramesEnd::operator()(TimedFrameStream* stream) const {
  if (stream->io != nullptr) {
    av_freep(&stream->io->buffer);
    avio_context_free(&stream->io);
  }
  if (stream->format != nullptr) avformat_free_context(stream->format);
  delete stream;
}

TimedFrames startTimedFrames(FfmpegChild& child, cv::Size size) {
  TimedFrames stream(new TimedFrameStream);
  stream->child = &child;
  if (avformat_alloc_output_context2(&stream->format, nullptr, "nut", nullptr) < 0) return nullptr;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer == nullptr) return nullptr;
  stream->io = avio_alloc_context(buffer, kBufferBytes, 1, stream.get(), nullptr, writeToPipe, nullptr);
  if (stream->io == nullptr) {
    av_free(buffer);
    return nullptr;
  }
  stream->format->pb = stream->io;
  stream->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVStream* video = avformat_new_stream(stream->format, nullptr);
  if (video == nullptr) return nullptr;
  video->time_base = kMicroseconds;
  AVCodecParameters& picture = *video->codecpar;
  picture.codec_type = AVMEDIA_TYPE_VIDEO;
  picture.codec_id = AV_CODEC_ID_RAWVIDEO;
  picture.format = AV_PIX_FMT_BGR24;
  picture.codec_tag = avcodec_pix_fmt_to_codec_tag(AV_PIX_FMT_BGR24);
  picture.width = size.width;
  picture.height = size.height;
  if (avformat_write_header(stream->format, nullptr) < 0 || stream->failed) return nullptr;
  avio_flush(stream->io);
  if (stream->failed) return nullptr;
  return stream;
}

bool feedTimedFrame(TimedFrameStream& stream, const cv::Mat& bgr, double seconds, double duration) {
  const cv::Mat continuous = bgr.isContinuous() ? bgr : bgr.clone();
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return false;
  packet->data = continuous.data;
  packet->size = static_cast<int>(continuous.total() * continuous.elemSize());
  // Times rise frame by frame, however close two frames are shown.
  const int64_t time = std::max(microseconds(seconds), stream.lastTime + 1);
  stream.lastTime = time;
  packet->pts = packet->dts = av_rescale_q(time, kMicroseconds, stream.format->streams[0]->time_base);
  packet->duration = std::max<int64_t>(
      1, av_rescale_q(microseconds(duration), kMicroseconds, stream.format->streams[0]->time_base));
  packet->flags |= AV_PKT_FLAG_KEY;
  const bool written = av_write_frame(stream.format, packet) >= 0;
  av_packet_free(&packet);
  if (written) avio_flush(stream.io);
  return written && !stream.failed;
}

bool endTimedFrames(TimedFrameStream& stream) {
  const bool ended = av_write_trailer(stream.format) >= 0;
  avio_flush(stream.io);
  return ended && !stream.failed;
}

}  // namespace shotscene_internal
