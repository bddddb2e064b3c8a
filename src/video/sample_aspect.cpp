/*
 * Reads the pixel shape and stored size from a video's first video stream, then fits them to the
 * size of the frames really made from it.
 */
#include "video/sample_aspect.h"

#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

SampleAspect videoSampleAspect(const std::string& videoPath) {
  SampleAspect aspect;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, videoPath.c_str(), nullptr, nullptr) < 0) return aspect;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      AVStream* stream = format->streams[i];
      if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      const AVRational guessed = av_guess_sample_aspect_ratio(format, stream, nullptr);
      // An unknown ratio comes back with a zero numerator, so the default 1:1 stays.
      if (guessed.num > 0 && guessed.den > 0) {
        aspect.numerator = guessed.num;
        aspect.denominator = guessed.den;
      }
      aspect.width = stream->codecpar->width;
      aspect.height = stream->codecpar->height;
      break;
    }
  }
  avformat_close_input(&format);
  return aspect;
}

SampleAspect sampleAspectOfFrames(const SampleAspect& stored, int frameWidth, int frameHeight) {
  SampleAspect aspect = stored;
  // Swapped sides reveal a quarter turn: 720x576 with 16:15 pixels, given frames of 576x720,
  // becomes 15:16. A square picture cannot show a turn, so its ratio stays.
  const bool turned = stored.width != stored.height && frameWidth == stored.height &&
                      frameHeight == stored.width;
  if (turned) std::swap(aspect.numerator, aspect.denominator);
  aspect.width = frameWidth;
  aspect.height = frameHeight;
  return aspect;
}
