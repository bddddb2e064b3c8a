/*
 * Lists the presentation times of the first video stream by reading its packets to the end, and
 * gives an empty list when the container, the stream or a single packet's time is missing.
 */
#include "video/frame_times.h"

#include <algorithm>

#include "video/media_open.h"

extern "C" {
#include <libavformat/avformat.h>
}

std::vector<double> framePresentationSeconds(const std::string& videoPath) {
  std::vector<double> seconds;
  AVFormatContext* format = openMediaContainer(videoPath);
  if (format == nullptr) return seconds;
  int stream = -1;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        stream = static_cast<int>(i);
        break;
      }
    }
  }
  AVPacket* packet = stream >= 0 ? av_packet_alloc() : nullptr;
  bool timed = packet != nullptr;
  if (packet != nullptr) {
    const AVRational base = format->streams[stream]->time_base;
    // The seek counts from the file's start, the earliest time of any stream.
    const double fileStart =
        format->start_time == AV_NOPTS_VALUE ? 0.0 : format->start_time / double(AV_TIME_BASE);
    while (av_read_frame(format, packet) >= 0) {
      // Packets the container marks for discarding (edit lists) give no frame.
      if (packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // The value pushed for an untimed packet means nothing; clearing timed drops the whole
        // list at the end.
        if (time == AV_NOPTS_VALUE) timed = false;
        // With a time base of 1/90000 and a file start of 1.4 s, time 129600 gives 1.44 - 1.4 =
        // 0.04 s.
        seconds.push_back(time * av_q2d(base) - fileStart);
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
  }
  avformat_close_input(&format);
  if (!timed) seconds.clear();
  // Packets come in decoding order, which differs from the order shown where frames are reordered.
  std::sort(seconds.begin(), seconds.end());
  return seconds;
}
