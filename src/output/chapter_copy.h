#pragma once
// A copy of the video with chapters in it, made by Debian's ffmpeg from an
// argument vector: every stream copied packet for packet, never re-encoded
// (pictures, sound, subtitles, attached files; data streams such as a
// timecode or an earlier chapter track cannot go along), the video's tags
// kept, the chapters in place of any it had. The video itself is only read.
// What became of the data streams is told after, from the copy itself.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "output/result_set.h"
#include "video/container_facts.h"

namespace shotscene_internal {

// "mp4" for an MP4 file, "mkv" for Matroska and every container that takes
// no chapters of its own (AVI, MPEG streams, QuickTime's own brand, 3GPP).
std::string chapterCopyExtension(const ContainerFacts& container);

// "<base>_chapters.mp4" or "<base>_chapters.mkv".
std::string chapterCopyName(const std::string& videoPath, const ContainerFacts& container);

struct ChapterCopyRequest {
  std::string videoPath;
  ContainerFacts container;
  std::string ffmeta;         // the chapters, as exportFfmeta writes them
  // When given, told the frames copied so far, from 0, and once more,
  // ended, when ffmpeg has ended.
  std::function<void(long long framesDone, bool ended)> progress;
  const std::atomic<bool>* stop = nullptr;  // set when a stop is asked: no copy is staged
};

// Makes the copy as a result of the set under chapterCopyName. False, with
// the set's problem saying why, when ffmpeg failed or a stop was asked.
bool stageChapterCopy(ResultSet& set, const ChapterCopyRequest& request);

// What became of the video's data streams in its copy, a line each, from
// what each holds: a timecode track is not copied, but an MP4 copy gets a
// new one, which ffmpeg makes from the picture stream's timecode tag, and a
// Matroska copy keeps that tag; any other data stream is left out.
std::vector<std::string> dataStreamNotes(const ContainerFacts& video, const ContainerFacts& copy);

}  // namespace shotscene_internal
