/*
 * Reads a video's pixel shape, size, colour matrix and sound from its container, then refits that
 * layout to frames of a given size. A container that fails to open or to probe leaves the
 * defaults, with no error reported. The refit works on the stored layout alone and opens nothing.
 */
#include "video/stream_layout.h"

#include <utility>

#include "video/media_open.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace shotscene_internal {

namespace {

// 0 also covers named spaces outside this list, such as RGB.
int yuvMatrixOf(AVColorSpace space) {
  switch (space) {
    case AVCOL_SPC_BT709: return 709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return 601;
    case AVCOL_SPC_SMPTE240M: return 240;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return 2020;
    default: return 0;
  }
}

}  // namespace

StreamLayout videoStreamLayout(const std::string& videoPath) {
  StreamLayout layout;
  AVFormatContext* format = openMediaContainer(videoPath);
  if (format == nullptr) return layout;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    bool videoSeen = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      AVStream* stream = format->streams[i];
      const AVMediaType type = stream->codecpar->codec_type;
      if (type == AVMEDIA_TYPE_AUDIO && !layout.hasSound) {
        layout.hasSound = true;
        layout.soundSampleRate = stream->codecpar->sample_rate;
        layout.soundChannels = stream->codecpar->ch_layout.nb_channels;
      }
      // The scan runs on past the first video stream, since the audio may come after it.
      if (type != AVMEDIA_TYPE_VIDEO || videoSeen) continue;
      videoSeen = true;
      const AVRational guessed = av_guess_sample_aspect_ratio(format, stream, nullptr);
      // An unknown ratio comes back as 0/1; the default 1:1 then stays.
      if (guessed.num > 0 && guessed.den > 0) {
        layout.aspectNumerator = guessed.num;
        layout.aspectDenominator = guessed.den;
      }
      layout.width = stream->codecpar->width;
      layout.height = stream->codecpar->height;
      layout.yuvMatrix = yuvMatrixOf(stream->codecpar->color_space);
    }
  }
  avformat_close_input(&format);
  return layout;
}

StreamLayout layoutOfFrames(const StreamLayout& stored, int frameWidth, int frameHeight) {
  StreamLayout layout = stored;
  // 720x576 with 16:15 pixels, shown as 576x720, becomes 15:16. A square picture cannot show a
  // turn, so its ratio stays.
  const bool turned =
      stored.width != stored.height && frameWidth == stored.height && frameHeight == stored.width;
  if (turned) std::swap(layout.aspectNumerator, layout.aspectDenominator);
  layout.width = frameWidth;
  layout.height = frameHeight;
  return layout;
}

}  // namespace shotscene_internal
