#include "video/container_facts.h"

#include "video/media_open.h"

extern "C" {
#include <libavformat/avformat.h>
}

ContainerFacts containerFacts(const std::string& videoPath) {
  ContainerFacts facts;
  AVFormatContext* format = openMediaContainer(videoPath);
  if (format == nullptr) return facts;
  facts.opened = true;
  // "mov,mp4,m4a,3gp,3g2,mj2": the first name is the one ffmpeg's -f takes.
  const std::string names = format->iformat->name;
  facts.demuxer = names.substr(0, names.find(','));
  if (const AVDictionaryEntry* brand = av_dict_get(format->metadata, "major_brand", nullptr, 0)) {
    facts.brand = brand->value;
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVMediaType type = format->streams[i]->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE &&
        type != AVMEDIA_TYPE_ATTACHMENT) {
      ++facts.dataStreams;
    }
  }
  avformat_close_input(&format);
  return facts;
}
