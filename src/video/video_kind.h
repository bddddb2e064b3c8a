#pragma once
// Whether a file holds a video, as the demuxers read it, asked of files a
// folder search finds without a video's suffix (or with one that also
// names sound alone, as .ogg does): opened under the analysis's own rules,
// nothing decoded.
#include <string>

namespace shotscene_internal {

// Empty when the file has a video stream; otherwise why it is no video:
// "no video stream", "a still picture", "text", or why it cannot be opened
// as media (FFmpeg's words, "refused: playlist or other non-media container").
std::string notVideoReason(const std::string& path);

}  // namespace shotscene_internal
