#include "output/shot_split.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/core.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include "output/export_timecode.h"
#include "output/result_names.h"
#include "output/shot_split_ffmpeg.h"
#include "output/timed_frames.h"
#include "video/frame_source.h"
#include "video/frame_times.h"
#include "video/stream_layout.h"
#include "video/video_file_identity.h"

namespace shotscene_internal {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kChanged = "changed during the export";

// A descriptor above the ones a child is handed (0 to 4), closed on exec.
int handedDescriptor(int fd) {
  if (fd < 0) return fd;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return high;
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

std::string outputExtension(const SplitRequest& request) {
  if (!request.streamCopy) return "mp4";
  // A stream copy keeps the codecs, so it keeps the container too.
  const std::string name = fs::path(request.videoPath).filename().string();
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return "mkv";
  return name.substr(dot + 1);
}

long long spanFrames(const ExportItem& item) { return item.lastFrame - item.firstFrame + 1; }

// The muxer ffmpeg would choose for a file of that extension.
std::string muxerFor(const std::string& extension) {
  const AVOutputFormat* format = av_guess_format(nullptr, ("clip." + extension).c_str(), nullptr);
  return format != nullptr ? format->name : "matroska";
}

// A video whose frames do not all keep to one rate: its frames go to the
// encoder with their own times.
bool variableTiming(const ExportVideo& video) { return !video.timing.frameSeconds.empty(); }

// The encoder of one shot: BGR frames on its standard input (raw at the
// video's rate, or each with its own time), the sound from the video over the
// shot's time, both into one MP4.
std::vector<std::string> encodeArguments(const ExportItem& item, const ExportVideo& video,
                                         const FrameClock& clock, const cv::Size& size,
                                         const StreamLayout& layout) {
  std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  if (variableTiming(video)) {
    arguments.insert(arguments.end(), {"-f", "nut", "-i", "pipe:0"});
  } else {
    arguments.insert(arguments.end(), {"-f", "rawvideo", "-pix_fmt", "bgr24", "-video_size",
                                       std::to_string(size.width) + "x" + std::to_string(size.height),
                                       "-framerate", rateArgument(video.fps), "-i", "pipe:0"});
  }
  if (layout.hasSound) {
    // The sound starts where the shot's first frame is shown, so it keeps
    // with the pictures under variable timing and a late first frame, and
    // lasts as long as the shot's frames are shown.
    const double start = clock.at(item.firstFrame - 1);
    arguments.insert(arguments.end(), {"-protocol_whitelist", "file"});
    if (start > 0) arguments.insert(arguments.end(), {"-ss", secondsArgument(start)});
    arguments.insert(arguments.end(),
                     {"-t", secondsArgument(spanSeconds(video.timing, item.firstFrame, item.lastFrame)),
                      "-i", kFfmpegSource});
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
  // Each frame's own time, not rounded to a rate its first few suggest, and
  // frames stored in the order they are shown, so that each keeps its length.
  if (variableTiming(video)) arguments.insert(arguments.end(), {"-enc_time_base:v", "-1", "-bf", "0"});
  if (layout.hasSound) arguments.insert(arguments.end(), {"-c:a", "aac"});
  arguments.insert(arguments.end(), {"-f", "mp4", kFfmpegOutput});
  return arguments;
}

// A stream copy from the key frame at or before the shot's first frame,
// found by that frame's own time in the container.
std::vector<std::string> copyArguments(const SplitRequest& request, const ExportItem& item,
                                       const FrameClock& clock, const std::string& extension) {
  const long long first = item.firstFrame - 1;
  const double start = clock.before(first);
  const double end = clock.at(item.lastFrame);
  std::vector<std::string> arguments = {"ffmpeg",    "-nostdin", "-hide_banner",
                                        "-loglevel", "error",    "-y"};
  if (first > 0) arguments.insert(arguments.end(), {"-ss", secondsArgument(start)});
  arguments.insert(arguments.end(),
                   {"-i", kFfmpegSource, "-map", "0:v:0", "-map", "0:a?", "-t",
                    secondsArgument(end - start), "-c", "copy", "-avoid_negative_ts", "make_zero"});
  if (request.progress) {
    arguments.insert(arguments.end(), {"-progress", "pipe:1", "-stats_period", "0.2", "-nostats"});
  }
  arguments.insert(arguments.end(), {"-f", muxerFor(extension), kFfmpegOutput});
  return arguments;
}

struct SplitState {
  const SplitRequest& request;
  const ExportTable& table;
  const ExportVideo& video;
  std::string folder;     // where the files go in the end
  std::string extension;
  FrameClock clock;
  ResultSet& results;
  const AsideFolder* made = nullptr;  // where the files are made
  SplitResult result;
  int videoFd = -1;  // the video, open from the start: ffmpeg reads its sound from here
  VideoFileIdentity identity;
  ~SplitState() {
    if (videoFd >= 0) close(videoFd);
  }
};

bool stopAsked(const SplitState& state) { return state.request.stop != nullptr && state.request.stop->load(); }

const AsideFolder& made(const SplitState& state) { return *state.made; }

// The progress told, when asked for.
void tell(const SplitState& state, const ExportItem& item, long long framesDone, SplitStep step) {
  if (state.request.progress) state.request.progress(item, framesDone, step);
}

std::string outputName(const SplitState& state, const ExportItem& item) {
  return splitFileName(state.table, item.number, state.extension);
}

// What ffmpeg says while it makes the file, beside it until it ends.
std::string logName(const std::string& output) { return output + ".log"; }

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

// The video the split began with is still the file at its path.
bool videoUnchanged(SplitState& state) {
  if (sameVideoFile(state.identity, videoFileIdentity(state.request.videoPath))) return true;
  refuse(state, state.request.videoPath, kChanged);
  return false;
}

// A new file of the private folder, or -1 with the split refused: a name
// already taken there is never written through.
int newFileInFolder(SplitState& state, const std::string& name, int flags, mode_t mode) {
  const int fd = openat(made(state).fd, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    refuse(state, made(state).path + "/" + name, std::strerror(errno));
    return -1;
  }
  return handedDescriptor(fd);
}

// ffmpeg's files for one output: the output itself, the video and the log.
bool openFfmpegFiles(SplitState& state, const std::string& name, FfmpegFiles& files, int& outputFd) {
  outputFd = newFileInFolder(state, name, O_WRONLY, 0666);
  if (outputFd < 0) return false;
  files.output = outputFd;
  files.source = state.videoFd;
  files.log = newFileInFolder(state, logName(name), O_RDWR, 0600);
  if (files.log < 0) return false;
  unlinkat(made(state).fd, logName(name).c_str(), 0);
  return true;
}

// The file ffmpeg ended writing is still the one the export made for it.
bool stillOurs(SplitState& state, const std::string& name, int outputFd) {
  struct stat ours;
  struct stat named;
  if (fstat(outputFd, &ours) != 0 || fstatat(made(state).fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(named.st_mode) || named.st_dev != ours.st_dev || named.st_ino != ours.st_ino) {
    refuse(state, made(state).path + "/" + name, "was replaced while ffmpeg wrote it");
    return false;
  }
  if (ours.st_size == 0) {
    refuse(state, made(state).path + "/" + name, "ffmpeg wrote no file");
    return false;
  }
  return true;
}

std::string descriptorPath(int fd) { return "/dev/fd/" + std::to_string(fd); }

// The shot being encoded.
struct ShotCut {
  const ExportItem* item = nullptr;
  std::string output;  // its name in the private folder
  int outputFd = -1;
  int folderFd = -1;
  FfmpegChild child;
  bool started = false;
  bool failed = false;
  cv::Size size;
  long long framesFed = 0;
  TimedFrames timed;  // a variable-rate video's frames, each with its time
};

void closeOutput(ShotCut& cut) {
  if (cut.outputFd >= 0) close(cut.outputFd);
  cut.outputFd = -1;
}

// Lets a started ffmpeg end and takes its file away.
void abandon(ShotCut& cut) {
  cut.timed.reset();
  if (cut.started) finishFfmpeg(cut.child);
  cut.started = false;
  closeOutput(cut);
  if (cut.folderFd >= 0 && !cut.output.empty()) unlinkat(cut.folderFd, cut.output.c_str(), 0);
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
    FfmpegFiles files;
    if (!openFfmpegFiles(state, cut.output, files, cut.outputFd)) {
      if (files.log >= 0) close(files.log);
      return false;
    }
    cut.folderFd = made(state).fd;
    const std::string started =
        startFfmpeg(encodeArguments(*cut.item, state.video, state.clock, cut.size,
                                    layoutOfFrames(stored, bgr.cols, bgr.rows)),
                    true, false, files, cut.child);
    if (!started.empty()) {
      refuse(state, finalPath(state, *cut.item), started);
      return false;
    }
    cut.started = true;
    if (variableTiming(state.video)) cut.timed = startTimedFrames(cut.child, cut.size);
  } else if (bgr.size() != cut.size) {
    leaveOut(state, cut,
             "frame " + std::to_string(cut.item->firstFrame + cut.framesFed) +
                 " changes the picture's size");
    return true;
  }
  bool fed = true;
  if (variableTiming(state.video)) {
    // Each frame from the time it is shown, counted from the shot's first.
    const ExportTiming& timing = state.video.timing;
    const long long frame = cut.item->firstFrame + cut.framesFed;
    const double start = frameStartSeconds(timing, frame);
    fed = cut.timed != nullptr &&
          feedTimedFrame(*cut.timed, bgr, start - frameStartSeconds(timing, cut.item->firstFrame),
                         frameEndSeconds(timing, frame) - start);
  } else {
    const std::size_t rowBytes = static_cast<std::size_t>(bgr.cols) * bgr.elemSize();
    for (int row = 0; row < bgr.rows && fed; ++row) fed = feedFfmpeg(cut.child, bgr.ptr(row), rowBytes);
  }
  if (!fed) {
    cut.timed.reset();
    const std::string ended = finishFfmpeg(cut.child);
    cut.started = false;
    if (stopAsked(state)) {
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
  if (stopAsked(state)) {
    refuseStopped(state);
    return false;
  }
  if (!ended.empty()) {
    refuse(state, finalPath(state, *cut.item), ended);
    return false;
  }
  if (!stillOurs(state, cut.output, cut.outputFd)) return false;
  const long long written =
      static_cast<long long>(framePresentationSeconds(descriptorPath(cut.outputFd)).size());
  if (written != spanFrames(*cut.item)) {
    leaveOut(state, cut,
             "came out with " + std::to_string(written) + " of its " +
                 std::to_string(spanFrames(*cut.item)) + " frames");
    return true;
  }
  closeOutput(cut);
  state.results.keepAside(cut.output);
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
  if (!videoUnchanged(state)) return;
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
    if (!videoUnchanged(state)) return;
    ShotCut cut;
    cut.item = &item;
    cut.output = outputName(state, item);
    tell(state, item, 0, SplitStep::begins);
    for (long long frame = item.firstFrame; frame <= item.lastFrame; ++frame) {
      const PictureResult read = nextPicture(*source, picture);
      if (read == PictureResult::end) {
        abandon(cut);
        tell(state, item, cut.framesFed, SplitStep::leaves);
        return refuseTooLong(state, delivered);
      }
      ++delivered;
      if (stopAsked(state)) {
        abandon(cut);
        tell(state, item, cut.framesFed, SplitStep::leaves);
        return refuseStopped(state);
      }
      if (cut.failed) continue;
      if (read == PictureResult::unreadable) {
        leaveOut(state, cut, "frame " + std::to_string(frame) + " cannot be decoded");
        continue;
      }
      convertPicture(*converter, picture, bgr);
      if (!cut.started && !settleCuts(state, finishing, kEncodersFinishingAtOnce)) {
        tell(state, item, cut.framesFed, SplitStep::leaves);
        return;
      }
      if (!feedFrame(state, cut, bgr, stored)) {
        abandon(cut);
        tell(state, item, cut.framesFed, SplitStep::leaves);
        return;
      }
      tell(state, item, cut.framesFed, SplitStep::frames);
    }
    tell(state, item, cut.framesFed, SplitStep::finished);
    if (!cut.failed) {
      // An end ffmpeg did not take shows in the frames its file lacks.
      if (cut.timed) endTimedFrames(*cut.timed);
      cut.timed.reset();
      endFfmpegInput(cut.child);
      finishing.cuts.push_back(std::move(cut));
    }
  }
  if (settleCuts(state, finishing, 0)) videoUnchanged(state);
}

void copyByTime(SplitState& state) {
  for (const ExportItem& item : state.table.items) {
    if (!videoUnchanged(state)) return;
    const std::string output = outputName(state, item);
    FfmpegFiles files;
    int outputFd = -1;
    if (!openFfmpegFiles(state, output, files, outputFd)) {
      if (files.log >= 0) close(files.log);
      if (outputFd >= 0) close(outputFd);
      return;
    }
    FfmpegChild child;
    const std::string started = startFfmpeg(copyArguments(state.request, item, state.clock, state.extension),
                                            false, static_cast<bool>(state.request.progress), files, child);
    if (!started.empty()) {
      close(outputFd);
      return refuse(state, finalPath(state, item), started);
    }
    tell(state, item, 0, SplitStep::begins);
    followFfmpegProgress(child, [&](long long frames) { tell(state, item, frames, SplitStep::frames); });
    const std::string ended = finishFfmpeg(child);
    tell(state, item, 0, SplitStep::leaves);
    const bool ours = ended.empty() && !stopAsked(state) && stillOurs(state, output, outputFd);
    close(outputFd);
    if (stopAsked(state)) return refuseStopped(state);
    if (!ended.empty()) return refuse(state, finalPath(state, item), ended);
    if (!ours) return;
    state.results.keepAside(output);
  }
  videoUnchanged(state);
}

// The video open from the start, checked to be the file at its path.
bool openVideo(SplitState& state) {
  state.identity = videoFileIdentity(state.request.videoPath);
  state.videoFd = handedDescriptor(open(state.request.videoPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (state.videoFd < 0) {
    refuse(state, state.request.videoPath, std::strerror(errno));
    return false;
  }
  if (!sameVideoFile(state.identity, openFileIdentity(state.videoFd))) {
    refuse(state, state.request.videoPath, kChanged);
    return false;
  }
  return true;
}

// "shot<digits>.<extension>" (or "scene..."): a file an export made.
bool isClipName(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::size_t dot = name.find('.', prefix.size());
  if (dot == std::string::npos || dot == prefix.size() || dot + 1 == name.size()) return false;
  const auto all = [&](std::size_t from, std::size_t to, const char* chars) {
    return name.substr(from, to - from).find_first_not_of(chars) == std::string::npos;
  };
  return all(prefix.size(), dot, "0123456789") &&
         all(dot + 1, name.size(), "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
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

SplitResult makeSplitFiles(const SplitRequest& request, const ExportTable& table, const ExportVideo& video,
                           ResultSet& results) {
  SplitState state{request, table, video, splitFolderName(request.videoPath, table), "", {}, results, nullptr, {},
                   -1, {}};
  state.extension = outputExtension(request);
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
  if (!openVideo(state)) return state.result;
  const std::string prefix = table.scenes ? "scene" : "shot";
  state.made = results.stageFolderAside(state.folder, [prefix](const std::string& name) {
    return isClipName(name, prefix);
  });
  if (!state.made) {
    const std::optional<ResultProblem> problem = results.problem();
    refuse(state, problem ? problem->path : state.folder, problem ? problem->reason : "cannot be made");
    return state.result;
  }
  if (request.streamCopy) {
    copyByTime(state);
  } else {
    encodeFromDecode(state);
  }
  if (state.result.refused) results.discardAside();
  return state.result;
}

}  // namespace shotscene_internal
