#include "output/shot_split.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output/replace_file.h"
#include "output/result_names.h"
#include "video/frame_times.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

// While the files are made, an interrupt or a termination lets the running
// ffmpeg end and then stops the split, so that its folder can be taken away.
struct StopSignals {
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction earlier[3];

  StopSignals() {
    stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = requestStop;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int k = 0; k < 3; ++k) sigaction(kSignals[k], &action, &earlier[k]);
  }
  ~StopSignals() {
    for (int k = 0; k < 3; ++k) sigaction(kSignals[k], &earlier[k], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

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
  // drops the one before it whatever rounding the times go through, and the
  // frame's time after the seek rounds to the start of the file it goes to.
  double before(long long frame) const {
    return frame == 0 ? 0.0 : at(frame) - (at(frame) - at(frame - 1)) / 4;
  }
};

std::string secondsArgument(double seconds) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", seconds);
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

std::vector<std::string> ffmpegArguments(const SplitRequest& request, const ExportItem& item,
                                         const FrameClock& clock, const std::string& output) {
  const long long first = item.firstFrame - 1;
  const long long last = item.lastFrame - 1;
  const double start = clock.before(first);
  // The sound ends with the last frame; the limit on the frame count keeps the pictures exact.
  const double end = clock.at(last + 1);
  std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                        "-y"};
  // Before the input, the seek decodes from the key frame ahead of it and
  // drops the frames before the start; the first shot needs none.
  if (first > 0) arguments.insert(arguments.end(), {"-ss", secondsArgument(start)});
  arguments.insert(arguments.end(),
                   {"-i", fileArgument(request.videoPath), "-map", "0:v:0", "-map", "0:a?"});
  const std::string duration = secondsArgument(end - start);
  if (request.streamCopy) {
    arguments.insert(arguments.end(),
                     {"-t", duration, "-c", "copy", "-avoid_negative_ts", "make_zero"});
  } else {
    // Exactly the span's frames, each passed on once: no frame doubled or dropped
    // to even out variable timestamps.
    arguments.insert(arguments.end(),
                     {"-frames:v", std::to_string(last - first + 1), "-t", duration, "-fps_mode",
                      "passthrough", "-c:v", "libx264", "-crf", "18", "-preset", "veryfast",
                      "-c:a", "aac"});
  }
  if (request.showProgress) {
    arguments.insert(arguments.end(), {"-progress", "pipe:1", "-stats_period", "0.2", "-nostats"});
  }
  arguments.push_back(fileArgument(output));
  return arguments;
}

void showProgress(const std::string& label, const ExportItem& item, std::size_t count,
                  long long framesDone) {
  const int length = item.lastFrame - item.firstFrame + 1;
  std::fprintf(stderr, "\r%s %d/%zu (frames %d-%d): %lld/%d frames", label.c_str(), item.number,
               count, item.firstFrame, item.lastFrame, framesDone, length);
  std::fflush(stderr);
}

// Runs ffmpeg on one span; reads its progress report when it gives one.
std::string runFfmpeg(const std::vector<std::string>& arguments, const SplitRequest& request,
                      const std::string& label, const ExportItem& item, std::size_t count) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int progressPipe[2] = {-1, -1};
  if (request.showProgress && pipe2(progressPipe, O_CLOEXEC) != 0) {
    return std::string("cannot make a pipe: ") + std::strerror(errno);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (request.showProgress) {
    posix_spawn_file_actions_adddup2(&actions, progressPipe[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (request.showProgress) close(progressPipe[1]);
  if (spawned != 0) {
    if (request.showProgress) close(progressPipe[0]);
    return std::string("cannot start ffmpeg: ") + std::strerror(spawned);
  }

  if (request.showProgress) {
    showProgress(label, item, count, 0);
    std::FILE* report = fdopen(progressPipe[0], "r");
    char line[256];
    while (report != nullptr && std::fgets(line, sizeof line, report) != nullptr) {
      long long frames = 0;
      if (std::sscanf(line, "frame=%lld", &frames) == 1) showProgress(label, item, count, frames);
    }
    if (report != nullptr) std::fclose(report); else close(progressPipe[0]);
    std::fprintf(stderr, "\n");
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::string("lost ffmpeg: ") + std::strerror(errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status)) return "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
  return "ffmpeg was stopped by signal " + std::to_string(WTERMSIG(status));
}

// A frame the video cannot decode is left out by ffmpeg: the file is then
// short of its span, which is said rather than hidden.
void warnOfMissingFrames(const std::string& label, const ExportItem& item,
                         const std::string& output) {
  const long long expected = item.lastFrame - item.firstFrame + 1;
  const long long written = static_cast<long long>(framePresentationSeconds(output).size());
  if (written == expected) return;
  std::fprintf(stderr, "shotscene-export: %s %d came out with %lld of its %lld frames\n",
               label.c_str(), item.number, written, expected);
}

// Puts the finished folder where the result goes, an earlier one out of the way first.
std::string moveIntoPlace(const std::string& temporary, const std::string& folder) {
  std::error_code error;
  const std::string earlier = temporaryNameBeside(folder) + "-earlier";
  const bool hadEarlier = fs::exists(fs::symlink_status(folder, error));
  if (hadEarlier) {
    fs::rename(folder, earlier, error);
    if (error) return "cannot replace " + folder + ": " + error.message();
  }
  fs::rename(temporary, folder, error);
  if (error) {
    std::error_code ignored;
    if (hadEarlier) fs::rename(earlier, folder, ignored);
    return "cannot write " + folder + ": " + error.message();
  }
  if (hadEarlier) fs::remove_all(earlier, error);
  return "";
}

}  // namespace

std::string splitFolderName(const std::string& videoPath, const ExportTable& table) {
  return resultName(videoPath, table.scenes ? "_Scenes" : "_Shots");
}

std::string splitVideo(const SplitRequest& request, const ExportTable& table,
                       const ExportVideo& video) {
  const std::string folder = splitFolderName(request.videoPath, table);
  const std::string temporary = temporaryNameBeside(folder);
  std::error_code error;
  fs::remove_all(temporary, error);
  if (!fs::create_directory(temporary, error)) {
    return "cannot create " + temporary + ": " + error.message();
  }
  FrameClock clock;
  clock.fps = video.fps;
  clock.seconds = framePresentationSeconds(request.videoPath);
  const long long knownFrames = static_cast<long long>(clock.seconds.size());
  if (knownFrames > 0 && !table.items.empty() && table.items.back().lastFrame > knownFrames) {
    fs::remove_all(temporary, error);
    return "the table runs to frame " + std::to_string(table.items.back().lastFrame) +
           " but the video has " + std::to_string(knownFrames) + " frames";
  }
  StopSignals stopSignals;

  const std::string label = itemLabel(table);
  const std::string prefix = table.scenes ? "scene" : "shot";
  const std::string extension = outputExtension(request);
  std::string problem;
  for (const ExportItem& item : table.items) {
    const std::string output =
        (fs::path(temporary) / (prefix + std::to_string(item.number) + "." + extension)).string();
    problem = runFfmpeg(ffmpegArguments(request, item, clock, output), request, label, item,
                        table.items.size());
    if (problem.empty() && !fs::is_regular_file(output, error)) problem = "ffmpeg wrote no file";
    if (stopRequested) problem = "stopped by a signal";
    if (problem.empty() && !request.streamCopy) warnOfMissingFrames(label, item, output);
    if (!problem.empty()) {
      problem = label + " " + std::to_string(item.number) + ": " + problem;
      break;
    }
  }
  if (problem.empty()) problem = moveIntoPlace(temporary, folder);
  if (!problem.empty()) fs::remove_all(temporary, error);
  return problem;
}
