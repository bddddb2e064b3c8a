#include "video/video_kind.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "video/media_open.h"

namespace shotscene_internal {

namespace {

// Demuxers that read one picture, or text drawn as one, as a stream of frames.
bool readsStillPicture(const char* demuxer) {
  const std::size_t length = std::strlen(demuxer);
  const char* pipe = "_pipe";
  return std::strcmp(demuxer, "image2") == 0 ||
         (length > std::strlen(pipe) && std::strcmp(demuxer + length - std::strlen(pipe), pipe) == 0);
}

bool hasVideoStream(const AVFormatContext& container) {
  for (unsigned s = 0; s < container.nb_streams; ++s) {
    const AVStream& stream = *container.streams[s];
    // A cover picture beside the sound is no video.
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
      return true;
  }
  return false;
}

}  // namespace

std::string notVideoReason(const std::string& path) {
  std::string problem;
  AVFormatContext* container = openMediaContainer(path, &problem);
  if (container == nullptr) return problem;
  std::string reason;
  if (std::strcmp(container->iformat->name, "tty") == 0) {
    reason = "text";
  } else if (readsStillPicture(container->iformat->name)) {
    reason = "a still picture";
  } else if (!hasVideoStream(*container)) {
    // Streams without a header (transport and program streams, raw
    // bitstreams) show themselves only in their first packets.
    if (!(container->ctx_flags & AVFMTCTX_NOHEADER) || avformat_find_stream_info(container, nullptr) < 0 ||
        !hasVideoStream(*container))
      reason = "no video stream";
  }
  avformat_close_input(&container);
  return reason;
}

}  // namespace shotscene_internal
