#pragma once
// The one way a video is opened, by the direct decode and by the reader alike:
// only a local regular file, read as media. No playlist, concatenation list,
// streaming manifest, network source or image-sequence pattern is followed,
// so a file can never make the analysis read another file or a socket.
//
// The first open also quietens the libraries (FFmpeg's log and OpenCV's
// warnings never reach standard error; the programs name a failure in their
// own words) and caps any single FFmpeg buffer, so that a raw stream that
// never yields a frame cannot gather gigabytes while its parser searches.
// OpenCV's reader takes the rules from the environment at each open
// (OPENCV_FFMPEG_CAPTURE_OPTIONS): they are put there by prepareMediaOpening,
// and back before every open where a program embedding it changed them.
// Nothing is done when the code is loaded.
#include <cstddef>
#include <string>

#include "video/media_reader.h"

struct AVFormatContext;

namespace shotscene_internal {

// Quietens the libraries, caps their buffers and puts the reader's rules into
// the environment, once for the process: called by a program (or a library
// call) before its first open, before threads of the embedding program may
// read the environment while it is set. Every open does what it still needs.
void prepareMediaOpening();

// The largest single buffer FFmpeg may take. The largest buffer a real video
// needs stays below this (a raw 16-bit RGBA picture of 7680 x 4320 is 265
// MB); a raw stream whose parser never finds the end of a frame stops growing
// here instead of at 2 GB. A video whose every decoded picture is larger
// fails at its first frame, never silently. The BGR picture each frame is
// converted to is held by OpenCV, outside this cap.
constexpr std::size_t kLargestMediaBuffer = std::size_t{256} << 20;

// Empty when the path names an existing regular file (links followed), also
// one whose name reads like an address: FFmpeg is handed it as that local
// file. Otherwise why not: "not a regular file", or the system's words ("No
// such file or directory").
std::string mediaFileProblem(const std::string& path);

// The container opened for demuxing, as the reader would open it; null when
// the file is refused or cannot be opened, with *problem set when given.
AVFormatContext* openMediaContainer(const std::string& path, std::string* problem = nullptr);

// Opens reader on the file through OpenCV's FFmpeg backend under the same
// rules; false when refused or not opened.
bool openMediaReader(const std::string& path, MediaReader& reader);

// Why a file the reader would not open cannot be used: its file, its
// container ("refused: playlist or other non-media container", FFmpeg's
// words), no video stream, or a video stream that cannot be decoded.
std::string mediaOpenProblem(const std::string& path);

}  // namespace shotscene_internal
