#include "output/shot_split.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <opencv2/core.hpp>

#include "output/export_stop.h"
#include "output/export_timecode.h"
#include "output/result_names.h"
#include "output/shot_split_ffmpeg.h"
#include "video/frame_source.h"
#include "video/frame_times.h"
#include "video/stream_layout.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Short and fixed, so that a folder of any legal name has room for them.
constexpr const char* kMadeFolder = ".shotscene-split-";
constexpr const char* kEarlierFolder = ".shotscene-earlier-";

std::string besideFolder(const std::string& folder, const char* start) {
  const fs::path parent = fs::path(folder).parent_path();
  return (parent / (start + std::to_string(getpid()))).string();
}

// A split's folder untouched this long was left by an export that was
// killed: a live one adds a file with every shot.
constexpr auto kAbandonedAfter = std::chrono::hours(24);

bool madeBySplit(const std::string& name, const char* start) {
  const std::string digits =
      name.substr(0, std::strlen(start)) == start ? name.substr(std::strlen(start)) : "";
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

// Takes away what killed splits left beside the result folder.
void removeAbandonedSplits(const std::string& folder) {
  const fs::path parent = fs::path(folder).parent_path();
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator entry(parent.empty() ? "." : parent, error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!madeBySplit(name, kMadeFolder) && !madeBySplit(name, kEarlierFolder)) continue;
    std::error_code ignored;
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored) &&
        now - fs::last_write_time(entry->path(), ignored) > kAbandonedAfter) {
      fs::remove_all(entry->path(), ignored);
    }
  }
}

// When each 0-based frame is shown: the container's times where it has them,
// the frame rate past them or without them.
struct FrameClock {
  std::vector<double> seconds;
  float fps = 25;

  double at(long long frame) const {
    if (seconds.empty()) return frame / static_cast<double>(fps);
    if (frame < static_cast<long long>(seconds.size())) return seconds[frame];
    return seconds.back() + (frame - static_cast<long long>(seconds.size()) + 1) / double(fps);
  }
  // A quarter of a frame before the frame: a seek there keeps the frame and
  // drops the one before it whatever rounding the times go through.
  double before(long long frame) const {
    return frame == 0 ? 0.0 : at(frame) - (at(frame) - at(frame - 1)) / 4;
  }
};

std::string secondsArgument(double seconds) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", seconds);
  return buffer;
}

// The analysis's rate as ffmpeg takes it: the exact fraction of the 1000/1001 family.
std::string rateArgument(float fps) {
  const TimecodeRate rate = timecodeRate(fps);
  char buffer[64];
  if (rate.exactRate != static_cast<double>(rate.framesPerSecond) &&
      rate.exactRate == rate.framesPerSecond * 1000.0 / 1001.0) {
    std::snprintf(buffer, sizeof buffer, "%d/1001", rate.framesPerSecond * 1000);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.9g", rate.exactRate);
  }
  return buffer;
}

// ffmpeg reads a "file:" path as nothing but a file: not an option, not another protocol.
std::string fileArgument(const std::string& path) { return "file:" + path; }

std::string outputExtension(const SplitRequest& request) {
  if (!request.streamCopy) return "mp4";
  // A stream copy keeps the codecs, so it keeps the container too.
  const std::string name = fs::path(request.videoPath).filename().string();
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return "mkv";
  return name.substr(dot + 1);
}

long long spanFrames(const ExportItem& item) { return item.lastFrame - item.firstFrame + 1; }

// The encoder of one shot: raw BGR frames on its standard input, the sound
// from the video over the shot's time, both into one MP4.
std::vector<std::string> encodeArguments(const SplitRequest& request, const ExportItem& item,
                                         const ExportVideo& video, const FrameClock& clock,
                                         const cv::Size& size, const StreamLayout& layout,
                                         const std::string& output) {
  std::vector<std::string> arguments = {
      "ffmpeg",       "-nostdin",
      "-hide_banner", "-loglevel",
      "error",        "-y",
      "-f",           "rawvideo",
      "-pix_fmt",     "bgr24",
      "-video_size",  std::to_string(size.width) + "x" + std::to_string(size.height),
      "-framerate",   rateArgument(video.fps),
      "-i",           "pipe:0"};
  if (layout.hasSound) {
    // The sound starts where the shot's first frame is shown, so it keeps
    // with the pictures under variable timing and a late first frame, and
    // lasts as long as the shot's frames at the video's rate.
    const double start = clock.at(item.firstFrame - 1);
    arguments.insert(arguments.end(), {"-protocol_whitelist", "file"});
    if (start > 0) arguments.insert(arguments.end(), {"-ss", secondsArgument(start)});
    arguments.insert(arguments.end(),
                     {"-t", secondsArgument(spanFrames(item) / static_cast<double>(video.fps)),
                      "-i", fileArgument(request.videoPath)});
  }
  arguments.insert(arguments.end(), {"-map", "0:v:0"});
  if (layout.hasSound) arguments.insert(arguments.end(), {"-map", "1:a"});
  // H.264 in 4:2:0 needs an even size: an odd width or height gets one black
  // column or row on the right or at the bottom.
  std::string filters;
  if (size.width % 2 != 0 || size.height % 2 != 0) {
    filters = "pad=" + std::to_string(size.width + size.width % 2) + ":" +
              std::to_string(size.height + size.height % 2) + ":0:0:black";
  }
  if (layout.aspectNumerator != layout.aspectDenominator) {
    if (!filters.empty()) filters += ",";
    filters += "setsar=" + std::to_string(layout.aspectNumerator) + "/" +
               std::to_string(layout.aspectDenominator);
  }
  if (!filters.empty()) arguments.insert(arguments.end(), {"-vf", filters});
  arguments.insert(arguments.end(), {"-fps_mode", "passthrough", "-c:v", "libx264", "-crf", "18",
                                     "-preset", "veryfast", "-pix_fmt", "yuv420p"});
  if (layout.hasSound) arguments.insert(arguments.end(), {"-c:a", "aac"});
  arguments.push_back(fileArgument(output));
  return arguments;
}

// A stream copy from the key frame at or before the shot's first frame,
// found by that frame's own time in the container.
std::vector<std::string> copyArguments(const SplitRequest& request, const ExportItem& item,
                                       const FrameClock& clock, const std::string& output) {
  const long long first = item.firstFrame - 1;
  const double start = clock.before(first);
  const double end = clock.at(item.lastFrame);
  std::vector<std::string> arguments = {"ffmpeg",    "-nostdin", "-hide_banner",
                                        "-loglevel", "error",    "-y"};
  if (first > 0) arguments.insert(arguments.end(), {"-ss", secondsArgument(start)});
  arguments.insert(arguments.end(),
                   {"-i", fileArgument(request.videoPath), "-map", "0:v:0", "-map", "0:a?", "-t",
                    secondsArgument(end - start), "-c", "copy", "-avoid_negative_ts", "make_zero"});
  if (request.showProgress) {
    arguments.insert(arguments.end(), {"-progress", "pipe:1", "-stats_period", "0.2", "-nostats"});
  }
  arguments.push_back(fileArgument(output));
  return arguments;
}

// One line per file on a terminal, redrawn in place as its frames go.
struct ProgressLine {
  bool shown = false;
  std::string label;
  std::size_t count = 0;
  Clock::time_point drawn{};

  void draw(const ExportItem& item, long long framesDone, bool now) {
    if (!shown) return;
    const Clock::time_point time = Clock::now();
    if (!now && time - drawn < std::chrono::milliseconds(200)) return;
    drawn = time;
    std::fprintf(stderr, "\r%s %d/%zu (frames %d-%d): %lld/%lld frames", label.c_str(), item.number,
                 count, item.firstFrame, item.lastFrame, framesDone, spanFrames(item));
    std::fflush(stderr);
  }
  void end() {
    if (!shown) return;
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }
};

struct SplitState {
  const SplitRequest& request;
  const ExportTable& table;
  const ExportVideo& video;
  std::string folder;     // where the files go in the end
  std::string temporary;  // where they are made
  std::string extension;
  FrameClock clock;
  ProgressLine progress;
  SplitResult result;
};

std::string outputPath(const SplitState& state, const ExportItem& item) {
  return (fs::path(state.temporary) / splitFileName(state.table, item.number, state.extension))
      .string();
}

// What ffmpeg says while it makes the file, beside it until it ends.
std::string logPath(const std::string& output) { return output + ".log"; }

// The name the user will look for: the file in its final folder.
std::string finalPath(const SplitState& state, const ExportItem& item) {
  return (fs::path(state.folder) / splitFileName(state.table, item.number, state.extension))
      .string();
}

void refuse(SplitState& state, const std::string& subject, const std::string& reason) {
  state.result.refused = true;
  state.result.problems = {ExportProblem{subject, reason}};
}

std::string tableName(const SplitState& state) {
  return resultName(state.request.videoPath, state.table.scenes ? "_scenes.txt" : "_shots.txt");
}

void refuseTooLong(SplitState& state, long long videoFrames) {
  refuse(state, tableName(state),
         "the table runs to frame " + std::to_string(state.table.items.back().lastFrame) +
             " but the video has " + std::to_string(videoFrames) + " frames");
}

void refuseStopped(SplitState& state) { refuse(state, state.folder, "stopped by a signal"); }

// The shot being encoded.
struct ShotCut {
  const ExportItem* item = nullptr;
  std::string output;
  FfmpegChild child;
  bool started = false;
  bool failed = false;
  cv::Size size;
  long long framesFed = 0;
};

// Lets a started ffmpeg end and takes its file away.
void abandon(ShotCut& cut) {
  if (cut.started) finishFfmpeg(cut.child);
  cut.started = false;
  std::error_code ignored;
  fs::remove(cut.output, ignored);
}

void leaveOut(SplitState& state, ShotCut& cut, const std::string& reason) {
  abandon(cut);
  cut.failed = true;
  state.result.problems.push_back(
      {finalPath(state, *cut.item), reason + " (" + itemLabel(state.table) + " " +
                                        std::to_string(cut.item->number) + ", frames " +
                                        std::to_string(cut.item->firstFrame) + "-" +
                                        std::to_string(cut.item->lastFrame) + ")"});
}

// Hands one frame to the shot's encoder, starting it at the first. False
// when the split must stop.
bool feedFrame(SplitState& state, ShotCut& cut, const cv::Mat& bgr, const StreamLayout& stored) {
  if (!cut.started) {
    cut.size = bgr.size();
    const std::string started =
        startFfmpeg(encodeArguments(state.request, *cut.item, state.video, state.clock, cut.size,
                                    layoutOfFrames(stored, bgr.cols, bgr.rows), cut.output),
                    true, false, logPath(cut.output), cut.child);
    if (!started.empty()) {
      refuse(state, finalPath(state, *cut.item), started);
      return false;
    }
    cut.started = true;
  } else if (bgr.size() != cut.size) {
    leaveOut(state, cut,
             "frame " + std::to_string(cut.item->firstFrame + cut.framesFed) +
                 " changes the picture's size");
    return true;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(bgr.cols) * bgr.elemSize();
  bool fed = true;
  for (int row = 0; row < bgr.rows && fed; ++row)
    fed = feedFfmpeg(cut.child, bgr.ptr(row), rowBytes);
  if (!fed) {
    const std::string ended = finishFfmpeg(cut.child);
    cut.started = false;
    if (exportStopRequested()) {
      refuseStopped(state);
    } else {
      refuse(state, finalPath(state, *cut.item),
             ended.empty() ? "ffmpeg stopped taking frames" : ended);
    }
    return false;
  }
  ++cut.framesFed;
  return true;
}

// The encoder ends with the last frame; its file must hold every frame it took.
bool finishCut(SplitState& state, ShotCut& cut) {
  const std::string ended = finishFfmpeg(cut.child);
  cut.started = false;
  if (exportStopRequested()) {
    refuseStopped(state);
    return false;
  }
  if (!ended.empty()) {
    refuse(state, finalPath(state, *cut.item), ended);
    return false;
  }
  std::error_code error;
  if (!fs::is_regular_file(cut.output, error)) {
    refuse(state, finalPath(state, *cut.item), "ffmpeg wrote no file");
    return false;
  }
  const long long written = static_cast<long long>(framePresentationSeconds(cut.output).size());
  if (written != spanFrames(*cut.item)) {
    leaveOut(state, cut,
             "came out with " + std::to_string(written) + " of its " +
                 std::to_string(spanFrames(*cut.item)) + " frames");
  }
  return true;
}

// An encoder that has all its frames finishes while the next shot's frames
// go to the next one, so the cores stay busy across the cut; one finishing
// at a time keeps the encoders' memory to two at once.
constexpr std::size_t kEncodersFinishingAtOnce = 1;

// Encoders that have all their frames; any still here when the split stops
// are let end and their files taken away.
struct FinishingCuts {
  std::deque<ShotCut> cuts;
  ~FinishingCuts() {
    for (ShotCut& cut : cuts) abandon(cut);
  }
};

// Waits for finishing encoders until at most `left` remain. False when the split must stop.
bool settleCuts(SplitState& state, FinishingCuts& finishing, std::size_t left) {
  while (finishing.cuts.size() > left) {
    if (!finishCut(state, finishing.cuts.front())) return false;
    finishing.cuts.pop_front();
  }
  return true;
}

// One forward decode; every shot's frames go to its own encoder as they come.
void encodeFromDecode(SplitState& state) {
  FrameSourcePtr source = openFrameSource(state.request.videoPath);
  if (!source) {
    refuse(state, state.request.videoPath, "cannot open video");
    return;
  }
  const StreamLayout stored = videoStreamLayout(state.request.videoPath);
  PictureConverterPtr converter = createPictureConverter();
  DecodedPicture picture;
  cv::Mat bgr;
  FinishingCuts finishing;
  long long delivered = 0;  // frames the decode has given so far, readable or not
  for (const ExportItem& item : state.table.items) {
    while (delivered < item.firstFrame - 1) {
      if (nextPicture(*source, picture) == PictureResult::end)
        return refuseTooLong(state, delivered);
      ++delivered;
    }
    ShotCut cut;
    cut.item = &item;
    cut.output = outputPath(state, item);
    state.progress.draw(item, 0, true);
    for (long long frame = item.firstFrame; frame <= item.lastFrame; ++frame) {
      const PictureResult read = nextPicture(*source, picture);
      if (read == PictureResult::end) {
        abandon(cut);
        state.progress.end();
        return refuseTooLong(state, delivered);
      }
      ++delivered;
      if (exportStopRequested()) {
        abandon(cut);
        state.progress.end();
        return refuseStopped(state);
      }
      if (cut.failed) continue;
      if (read == PictureResult::unreadable) {
        leaveOut(state, cut, "frame " + std::to_string(frame) + " cannot be decoded");
        continue;
      }
      convertPicture(*converter, picture, bgr);
      if (!cut.started && !settleCuts(state, finishing, kEncodersFinishingAtOnce)) {
        state.progress.end();
        return;
      }
      if (!feedFrame(state, cut, bgr, stored)) {
        abandon(cut);
        state.progress.end();
        return;
      }
      state.progress.draw(item, cut.framesFed, false);
    }
    state.progress.draw(item, cut.framesFed, true);
    state.progress.end();
    if (!cut.failed) {
      endFfmpegInput(cut.child);
      finishing.cuts.push_back(std::move(cut));
    }
  }
  settleCuts(state, finishing, 0);
}

void copyByTime(SplitState& state) {
  for (const ExportItem& item : state.table.items) {
    const std::string output = outputPath(state, item);
    FfmpegChild child;
    const std::string started = startFfmpeg(copyArguments(state.request, item, state.clock, output),
                                            false, state.progress.shown, logPath(output), child);
    if (!started.empty()) return refuse(state, finalPath(state, item), started);
    state.progress.draw(item, 0, true);
    followFfmpegProgress(child,
                         [&](long long frames) { state.progress.draw(item, frames, false); });
    const std::string ended = finishFfmpeg(child);
    state.progress.end();
    std::error_code error;
    if (exportStopRequested()) return refuseStopped(state);
    if (!ended.empty()) return refuse(state, finalPath(state, item), ended);
    if (!fs::is_regular_file(output, error))
      return refuse(state, finalPath(state, item), "ffmpeg wrote no file");
  }
}

}  // namespace

std::string splitFolderName(const std::string& videoPath, const ExportTable& table) {
  return resultName(videoPath, table.scenes ? "_Scenes" : "_Shots");
}

std::string splitFileName(const ExportTable& table, int number, const std::string& extension) {
  const int width = static_cast<int>(std::to_string(table.items.size()).size());
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*d", width, number);
  return (table.scenes ? "scene" : "shot") + std::string(digits) + "." + extension;
}

SplitResult makeSplitFiles(const SplitRequest& request, const ExportTable& table,
                           const ExportVideo& video) {
  SplitState state{request, table, video, splitFolderName(request.videoPath, table), "", "",
                   {},      {},    {}};
  state.temporary = besideFolder(state.folder, kMadeFolder);
  state.extension = outputExtension(request);
  state.progress.shown = request.showProgress;
  state.progress.label = itemLabel(table);
  state.progress.count = table.items.size();
  state.clock.fps = video.fps;
  state.clock.seconds = framePresentationSeconds(request.videoPath);

  // The container's count of frames refuses a table that is plainly too long
  // before any work; the decode itself is the last word.
  const long long containerFrames = static_cast<long long>(state.clock.seconds.size());
  if (containerFrames > 0 && !table.items.empty() &&
      table.items.back().lastFrame > containerFrames) {
    refuseTooLong(state, containerFrames);
    return state.result;
  }
  removeAbandonedSplits(state.folder);
  std::error_code error;
  fs::remove_all(state.temporary, error);
  if (!fs::create_directory(state.temporary, error)) {
    refuse(state, state.temporary, "cannot create: " + error.message());
    return state.result;
  }
  state.result.temporaryFolder = state.temporary;
  if (request.streamCopy) {
    copyByTime(state);
  } else {
    encodeFromDecode(state);
  }
  if (state.result.refused) {
    discardSplitFiles(state.result);
    state.result.temporaryFolder.clear();
  }
  return state.result;
}

ExportProblem placeSplitFolder(const SplitResult& made, const std::string& folder) {
  std::error_code error;
  const std::string earlier = besideFolder(folder, kEarlierFolder);
  const bool hadEarlier = fs::exists(fs::symlink_status(folder, error));
  if (hadEarlier) {
    fs::remove_all(earlier, error);
    fs::rename(folder, earlier, error);
    if (error) {
      discardSplitFiles(made);
      return {folder, "cannot replace: " + error.message()};
    }
  }
  fs::rename(made.temporaryFolder, folder, error);
  if (error) {
    std::error_code ignored;
    if (hadEarlier) fs::rename(earlier, folder, ignored);
    discardSplitFiles(made);
    return {folder, "cannot write: " + error.message()};
  }
  if (hadEarlier) fs::remove_all(earlier, error);
  return {};
}

void discardSplitFiles(const SplitResult& made) {
  if (made.temporaryFolder.empty()) return;
  std::error_code ignored;
  fs::remove_all(made.temporaryFolder, ignored);
}
