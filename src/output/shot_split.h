#pragma once
// One video file per shot (or scene), made by Debian's ffmpeg started as a
// child process with an argument vector. By default the video is decoded
// once, front to back, by the same frame source the analysis reads, and each
// shot's frames are handed to an ffmpeg that encodes them (H.264 and AAC in
// MP4, the sound taken from the video over the shot's time): each file holds
// exactly the frames the analysis numbered for its shot. A stream copy cuts
// at key frames instead, so its files may start early and end late.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "output/export_table.h"

struct SplitRequest {
  std::string videoPath;
  bool streamCopy = false;    // cut at key frames without re-encoding
  bool showProgress = false;  // one line per file on standard error, kept up to date
  const std::atomic<bool>* stop = nullptr;  // set when a stop is asked: the split is refused
};

// The private folder (mode 0700, a random name, held open) the files are
// made in beside the result folder.
struct MadeFolder {
  std::string path;
  int fd = -1;
  std::vector<std::string> files;  // the names made there, in shot order
  MadeFolder() = default;
  MadeFolder(const MadeFolder&) = delete;
  MadeFolder& operator=(const MadeFolder&) = delete;
  ~MadeFolder();
};

// What the split made before anything is put in place.
struct SplitResult {
  bool refused = false;                  // nothing was made; problems says why
  std::shared_ptr<MadeFolder> made;      // the files made, not yet in place; null when none
  std::vector<ExportProblem> problems;   // when not refused: the shots left out, one each
};

// The folder the files go to: "<base>_Shots" (scenes: "<base>_Scenes").
std::string splitFolderName(const std::string& videoPath, const ExportTable& table);

// "shot<K>.<extension>" (scenes: "scene<K>"), K padded with zeros to the
// width of the last number, so that the names sort in shot order.
std::string splitFileName(const ExportTable& table, int number, const std::string& extension);

// Makes every item's file in a private temporary folder beside the result
// folder, each file opened there by the export and handed to ffmpeg open. A
// table that runs past the video's last frame, an ffmpeg that fails, a video
// replaced or rewritten meanwhile and a stop asked by a signal refuse the
// whole split, with nothing left; a shot whose frames cannot all be decoded
// is left out and named.
SplitResult makeSplitFiles(const SplitRequest& request, const ExportTable& table,
                           const ExportVideo& video);

// Puts the made files in place: as the folder itself when there is none yet,
// else each by a rename over its name in the earlier folder, whose earlier
// clips this split did not make again are then removed; whatever else is in
// it (the user's own files and folders) stays. Nothing is placed when a name
// is taken by a folder. The temporary folder is gone either way.
ExportProblem placeSplitFolder(const SplitResult& made, const std::string& folder, const ExportTable& table);

// Takes the made folder away.
void discardSplitFiles(const SplitResult& made);
