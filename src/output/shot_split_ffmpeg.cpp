/*
 * Runs ffmpeg as a child process, with an FfmpegChild carrying its pid, the parent's pipe ends and
 * the log path from call to call. startFfmpeg fills that record, feedFfmpeg and
 * followFfmpegProgress work on its two pipes, and finishFfmpeg waits for the child and turns its
 * exit status and log into an error text. A caller that both feeds frames and follows progress
 * ends the input first, because following blocks until the child closes its output.
 */
#include "output/shot_split_ffmpeg.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Resetting to -1 makes a repeated call harmless; the same number closed twice could by then
// belong to another open file.
void closeOnce(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::string startFfmpeg(const std::vector<std::string>& arguments, bool takesFrames,
                        bool reportsProgress, const std::string& log, FfmpegChild& child) {
  child = FfmpegChild{};
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // Both pipes close on exec, so a later child never holds an earlier one's ends.
  int framePipe[2] = {-1, -1};
  int progressPipe[2] = {-1, -1};
  if ((takesFrames && pipe2(framePipe, O_CLOEXEC) != 0) ||
      (reportsProgress && pipe2(progressPipe, O_CLOEXEC) != 0)) {
    // The reason is taken before the cleanup, since close may overwrite errno.
    const std::string reason = std::string("cannot make a pipe: ") + std::strerror(errno);
    for (int* fd : {&framePipe[0], &framePipe[1], &progressPipe[0], &progressPipe[1]})
      closeOnce(*fd);
    return reason;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (takesFrames) {
    // The duplicate made by dup2 does not carry close-on-exec, so the child keeps this end as its
    // standard input while the original descriptors vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, framePipe[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (reportsProgress) {
    posix_spawn_file_actions_adddup2(&actions, progressPipe[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  // The export ignores a broken pipe while it feeds frames; ffmpeg must not inherit that.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so the message below is built from spawned and
  // not from errno.
  const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: holding the progress write end would keep the report
  // from ever reaching its end, and holding the frame read end would hide that ffmpeg had stopped
  // reading.
  closeOnce(framePipe[0]);
  closeOnce(progressPipe[1]);
  if (spawned != 0) {
    closeOnce(framePipe[1]);
    closeOnce(progressPipe[0]);
    return std::string("cannot start ffmpeg: ") + std::strerror(spawned);
  }
  child.pid = pid;
  child.log = log;
  child.input = framePipe[1];
  child.progress = progressPipe[0];
  return "";
}

bool feedFfmpeg(FfmpegChild& child, const void* bytes, std::size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    // A pipe may take only part of the bytes, so the loop moves on by what was written. A reader
    // that is gone shows up as an error here only while the caller ignores SIGPIPE.
    const ssize_t written = write(child.input, next, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void endFfmpegInput(FfmpegChild& child) { closeOnce(child.input); }

void followFfmpegProgress(FfmpegChild& child, const std::function<void(long long)>& framesDone) {
  if (child.progress < 0) return;
  std::FILE* report = fdopen(child.progress, "r");
  if (report == nullptr) {
    closeOnce(child.progress);
    return;
  }
  // The stream now owns the descriptor and fclose closes it, so finishFfmpeg must not find it
  // here.
  child.progress = -1;
  char line[256];
  while (std::fgets(line, sizeof line, report) != nullptr) {
    long long frames = 0;
    if (std::sscanf(line, "frame=%lld", &frames) == 1) framesDone(frames);
  }
  std::fclose(report);
}

namespace {

// The last line of the log that says something; at most a line's worth.
std::string lastLine(const std::string& log) {
  constexpr long kTail = 512;
  std::FILE* file = std::fopen(log.c_str(), "rb");
  if (file == nullptr) return "";
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  // Only the end is read: for a log of 2000 bytes, reading starts at 1488.
  std::fseek(file, size > kTail ? size - kTail : 0, SEEK_SET);
  std::string tail(static_cast<std::size_t>(size > kTail ? kTail : size), '\0');
  tail.resize(std::fread(tail.data(), 1, tail.size(), file));
  std::fclose(file);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  // A carriage return also ends a line, because ffmpeg rewrites its status line in place with it.
  const std::size_t lineStart = tail.find_last_of("\r\n");
  return lineStart == std::string::npos ? tail : tail.substr(lineStart + 1);
}

std::string howItEnded(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status))
    return "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
  return "ffmpeg was stopped by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

std::string finishFfmpeg(FfmpegChild& child) {
  closeOnce(child.input);
  closeOnce(child.progress);
  // Waiting on -1 would collect any child of this process, so an unstarted or already finished one
  // stops here.
  if (child.pid <= 0) return "ffmpeg was not started";
  int status = 0;
  std::string ended;
  while (waitpid(child.pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ended = std::string("lost ffmpeg: ") + std::strerror(errno);
      break;
    }
  }
  child.pid = -1;
  // A failed wait leaves status at 0, which would read as success, so its own text takes
  // precedence.
  if (ended.empty()) ended = howItEnded(status);
  if (!ended.empty()) {
    const std::string said = lastLine(child.log);
    if (!said.empty()) ended += ": " + said;
  }
  std::remove(child.log.c_str());
  child.log.clear();
  return ended;
}
