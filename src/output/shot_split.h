#pragma once
// One video file per shot (or scene), made by Debian's ffmpeg started as a
// child process with an argument vector. By default the video is decoded
// once, front to back, by the same frame source the analysis reads, and each
// shot's frames are handed to an ffmpeg that encodes them (H.264 and AAC in
// MP4, the sound taken from the video over the shot's time): each file holds
// exactly the frames the analysis numbered for its shot. A stream copy cuts
// at key frames instead, so its files may start early and end late.
#include <string>
#include <vector>

#include "output/export_table.h"

struct SplitRequest {
  std::string videoPath;
  bool streamCopy = false;    // cut at key frames without re-encoding
  bool showProgress = false;  // one line per file on standard error, kept up to date
};

// What the split made before anything is put in place.
struct SplitResult {
  bool refused = false;                  // nothing was made; problems says why
  std::string temporaryFolder;           // the files made, not yet in place
  std::vector<ExportProblem> problems;   // when not refused: the shots left out, one each
};

// The folder the files go to: "<base>_Shots" (scenes: "<base>_Scenes").
std::string splitFolderName(const std::string& videoPath, const ExportTable& table);

// "shot<K>.<extension>" (scenes: "scene<K>"), K padded with zeros to the
// width of the last number, so that the names sort in shot order.
std::string splitFileName(const ExportTable& table, int number, const std::string& extension);

// Makes every item's file in a temporary folder beside the result folder.
// A table that runs past the video's last frame, an ffmpeg that fails and a
// stop asked by a signal refuse the whole split, with nothing left; a shot
// whose frames cannot all be decoded is left out and named.
SplitResult makeSplitFiles(const SplitRequest& request, const ExportTable& table,
                           const ExportVideo& video);

// Puts the made folder in place, replacing an earlier one (the earlier one
// stays when this fails). The temporary folder is gone either way.
ExportProblem placeSplitFolder(const SplitResult& made, const std::string& folder);

// Takes the made folder away.
void discardSplitFiles(const SplitResult& made);
