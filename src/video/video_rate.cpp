/*
 * Gives a video's frame rate in two forms: a float read through the frame source, and an exact
 * fraction found by comparing the container's own rates with the double the reader reported. The
 * second opens the file again through libavformat and closes it before returning.
 */
#include "video/video_rate.h"

#include "video/frame_source.h"
#include "video/media_open.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
}

namespace shotscene_internal {

float videoFrameRate(const std::string& videoPath) {
  const FrameSourcePtr video = openFrameSource(videoPath, 1);
  if (!video) return 0;
  return static_cast<float>(videoProperties(*video).frameRate);
}

StatedRate statedFrameRate(const std::string& videoPath, double readerRate) {
  StatedRate stated;
  AVFormatContext* format = openMediaContainer(videoPath);
  if (format == nullptr) return stated;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      AVStream* stream = format->streams[i];
      if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      // The reader's rate is one of these, as a double; the first that gives
      // its very value is the one it was taken from.
      const AVRational tick = av_inv_q(stream->time_base);
      for (const AVRational rate : {av_guess_frame_rate(format, stream, nullptr), stream->avg_frame_rate,
                                    stream->r_frame_rate, tick}) {
        // The comparison has no tolerance: 30000/1001 matches only a double equal to that very
        // quotient. Unset rates, with a zero in them, are skipped.
        if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) != readerRate) continue;
        av_reduce(&stated.numerator, &stated.denominator, rate.num, rate.den, INT32_MAX);
        break;
      }
      // Only the first video stream is asked, and without a match the result stays 0/0.
      break;
    }
  }
  avformat_close_input(&format);
  return stated;
}

}  // namespace shotscene_internal
