#pragma once
// What a video's container is and holds, for a program that copies its
// streams: the demuxer the analysis opens it with, the brand an ISO media
// file declares, and the streams that are neither pictures, sound,
// subtitles nor attached files (a timecode or chapter track, sensor data),
// with the timecode tracks among them and the picture stream's timecode.
#include <string>

namespace shotscene_internal {

struct ContainerFacts {
  bool opened = false;
  std::string demuxer;  // FFmpeg's short name: "mov", "matroska", "avi", "mpegts"
  std::string brand;    // an ISO media file's major brand ("isom", "mp42", "qt  "); else empty
  int dataStreams = 0;
  int timecodeTracks = 0;       // of the data streams: QuickTime and MP4 timecode tracks ('tmcd')
  std::string pictureTimecode;  // the first picture stream's timecode tag ("10:00:00:00"); else empty
};

// Opened as every video is (media_open.h); not opened when refused or unreadable.
ContainerFacts containerFacts(const std::string& videoPath);

}  // namespace shotscene_internal
