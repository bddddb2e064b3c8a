/*
 * Opens the container, copies its demuxer name, tags and stream counts into plain values, and
 * closes it again, so the result holds no pointer into FFmpeg's memory.
 */
#include "video/container_facts.h"

#include "video/media_open.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace shotscene_internal {

ContainerFacts containerFacts(const std::string& videoPath) {
  ContainerFacts facts;
  AVFormatContext* format = openMediaContainer(videoPath);
  if (format == nullptr) return facts;
  facts.opened = true;
  // "mov,mp4,m4a,3gp,3g2,mj2": the first name is the one ffmpeg's -f takes.
  const std::string names = format->iformat->name;
  // A name without a comma stays whole: find gives npos, and substr then takes everything.
  facts.demuxer = names.substr(0, names.find(','));
  if (const AVDictionaryEntry* brand = av_dict_get(format->metadata, "major_brand", nullptr, 0)) {
    facts.brand = brand->value;
  }
  bool pictureSeen = false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream& stream = *format->streams[i];
    const AVMediaType type = stream.codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO && !pictureSeen) {
      // Set even when this stream has no timecode tag, so a later video stream's tag is never
      // taken in its place.
      pictureSeen = true;
      const AVDictionaryEntry* timecode = av_dict_get(stream.metadata, "timecode", nullptr, 0);
      if (timecode != nullptr && timecode->value != nullptr) facts.pictureTimecode = timecode->value;
    }
    // Streams of unknown type pass this test too and count as data.
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE &&
        type != AVMEDIA_TYPE_ATTACHMENT) {
      ++facts.dataStreams;
      if (stream.codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd')) ++facts.timecodeTracks;
    }
  }
  avformat_close_input(&format);
  return facts;
}

}  // namespace shotscene_internal
