#pragma once
// One video file per shot (or scene), cut by Debian's ffmpeg started as a
// child process with an argument vector. By default each file is re-encoded
// (H.264, AAC, MP4) from an accurate seek and holds exactly the span's frames;
// a stream copy cuts at key frames only, so its files may start early.
#include <string>

#include "output/export_table.h"

struct SplitRequest {
  std::string videoPath;
  bool streamCopy = false;    // cut at key frames without re-encoding
  bool showProgress = false;  // one line per file on standard error, kept up to date
};

// The folder the files go to: "<base>_Shots" (scenes: "<base>_Scenes").
std::string splitFolderName(const std::string& videoPath, const ExportTable& table);

// Writes "shot<K>.<ext>" (scenes: "scene<K>.<ext>") for every item into a
// temporary folder beside the result and renames it into place, replacing an
// earlier one; on failure nothing is left. Returns an empty text or what went wrong.
std::string splitVideo(const SplitRequest& request, const ExportTable& table,
                       const ExportVideo& video);
