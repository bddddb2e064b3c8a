#pragma once
// One video file per shot (or scene), made by Debian's ffmpeg started as a
// child process with an argument vector. By default the video is decoded
// once, front to back, by the same frame source the analysis reads, and each
// shot's frames are handed to an ffmpeg that encodes them (H.264 and AAC in
// MP4, the sound taken from the video over the shot's time): each file holds
// exactly the frames the analysis numbered for its shot. A stream copy cuts
// at key frames instead, so its files may start early and end late.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "output/export_table.h"
#include "output/result_set.h"

namespace shotscene_internal {

// How far the file of one item has come.
enum class SplitStep {
  begins,    // its first frame is on its way
  frames,    // framesDone of its frames are in (told with every frame)
  finished,  // all its frames are in
  leaves,    // the split stops during it
};
using SplitProgress = std::function<void(const ExportItem& item, long long framesDone, SplitStep step)>;

struct SplitRequest {
  std::string videoPath;
  bool streamCopy = false;  // cut at key frames without re-encoding
  SplitProgress progress;   // when given, told how each file comes along
  const std::atomic<bool>* stop = nullptr;  // set when a stop is asked: the split is refused
};

// What the split made before anything is put in place.
struct SplitResult {
  bool refused = false;                 // nothing is to be placed; problems says why
  std::vector<ExportProblem> problems;  // when not refused: the shots left out, one each
};

// The folder the files go to: "<base>_Shots" (scenes: "<base>_Scenes").
std::string splitFolderName(const std::string& videoPath, const ExportTable& table);

// "shot<K>.<extension>" (scenes: "scene<K>"), K padded with zeros to the
// width of the last number, so that the names sort in shot order.
std::string splitFileName(const ExportTable& table, int number, const std::string& extension);

// Makes every item's file as the folder result splitFolderName of the set,
// made aside (result_set.h) and placed with the set: as the folder itself
// when there is none yet, else each file over its name in the earlier
// folder, whose earlier clips this split did not make again are then
// removed; the user's own files and folders there stay. Each file is opened
// by the export and handed to ffmpeg open. A table that runs past the
// video's last frame, an ffmpeg that fails, a video replaced or rewritten
// meanwhile and a stop asked by a signal refuse the whole split, with
// nothing left; a shot whose frames cannot all be decoded is left out and
// named.
SplitResult makeSplitFiles(const SplitRequest& request, const ExportTable& table, const ExportVideo& video,
                           ResultSet& results);

}  // namespace shotscene_internal
