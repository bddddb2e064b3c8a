/*
 * Runs ffmpeg as a child process and keeps its pipe ends, log and process id in one FfmpegChild.
 * Starting it fills that record, feeding writes to the input end, and following reads the progress
 * end until the child closes it. Finishing closes what is still open, waits for the process and
 * turns its exit status and the end of its log into the error text. A descriptor that is closed or
 * handed on is set to -1, so the steps can close the same fields without harm.
 */
#include "output/shot_split_ffmpeg.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace shotscene_internal {

namespace {

// Resetting to -1 matters: the system reuses descriptor numbers, so a second close could hit an
// unrelated file.
void closeOnce(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::string startFfmpeg(const std::vector<std::string>& arguments, bool takesFrames,
                        bool reportsProgress, const FfmpegFiles& files, FfmpegChild& child) {
  child = FfmpegChild{};
  child.log = files.log;
  // These pointers lead into the strings of arguments, which must stay unchanged until the spawn
  // returns.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // Both pipes close on exec, so a later child never holds an earlier one's ends.
  int framePipe[2] = {-1, -1};
  int progressPipe[2] = {-1, -1};
  if ((takesFrames && pipe2(framePipe, O_CLOEXEC) != 0) ||
      (reportsProgress && pipe2(progressPipe, O_CLOEXEC) != 0)) {
    // errno is read before the closes below, which may change it.
    const std::string reason = std::string("cannot make a pipe: ") + std::strerror(errno);
    // Ends that were never made are still -1 and skipped. The log is closed too, since the child
    // owns it even when the start fails.
    for (int* fd : {&framePipe[0], &framePipe[1], &progressPipe[0], &progressPipe[1], &child.log})
      closeOnce(*fd);
    return reason;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (takesFrames) {
    // The copy made by dup2 does not close on exec, so ffmpeg keeps it while the original pipe
    // ends vanish.
    posix_spawn_file_actions_adddup2(&actions, framePipe[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (reportsProgress) {
    posix_spawn_file_actions_adddup2(&actions, progressPipe[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, files.log, STDERR_FILENO);
  // The descriptors lie above 9 (see handedDescriptor), so neither is one of these.
  if (files.output >= 0) posix_spawn_file_actions_adddup2(&actions, files.output, 3);
  if (files.source >= 0) posix_spawn_file_actions_adddup2(&actions, files.source, 4);
  // The export ignores a broken pipe while it feeds frames; ffmpeg must not inherit that.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself; errno is not what to read here.
  const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: otherwise writing to an ended ffmpeg would not fail,
  // and reading the progress would never reach its end.
  closeOnce(framePipe[0]);
  closeOnce(progressPipe[1]);
  if (spawned != 0) {
    closeOnce(framePipe[1]);
    closeOnce(progressPipe[0]);
    closeOnce(child.log);
    return std::string("cannot start ffmpeg: ") + std::strerror(spawned);
  }
  child.pid = pid;
  child.input = framePipe[1];
  child.progress = progressPipe[0];
  return "";
}

// Blocks while the pipe is full. SIGPIPE must be ignored in this process, or a write to an ended
// ffmpeg kills it instead of returning false.
bool feedFfmpeg(FfmpegChild& child, const void* bytes, std::size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = write(child.input, next, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part: of 100000 bytes with 65536 taken, 34464 remain for the next
    // round.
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
  // The stream owns the descriptor now and fclose closes it, so finishFfmpeg must not.
  child.progress = -1;
  char line[256];
  while (std::fgets(line, sizeof line, report) != nullptr) {
    long long frames = 0;
    // Lines with other keys do not match and are passed over.
    if (std::sscanf(line, "frame=%lld", &frames) == 1) framesDone(frames);
  }
  std::fclose(report);
}

namespace {

// The last line of the log that says something; at most a line's worth.
std::string lastLine(int log) {
  constexpr off_t kTail = 512;
  struct stat status;
  if (log < 0 || fstat(log, &status) != 0) return "";
  const off_t from = status.st_size > kTail ? status.st_size - kTail : 0;
  std::string tail(static_cast<std::size_t>(status.st_size - from), '\0');
  // The log's file position is shared with the child and moved by its writes, so pread names its
  // own offset: 1488 for a log of 2000 bytes.
  const ssize_t got = pread(log, tail.data(), tail.size(), from);
  tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  const std::size_t lineStart = tail.find_last_of("\r\n");
  return lineStart == std::string::npos ? tail : tail.substr(lineStart + 1);
}

std::string howItEnded(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status))
    return "ffmpeg failed with exit status " + std::to_string(WEXITSTATUS(status));
  // waitpid is called without options, so a child that did not exit was ended by a signal.
  return "ffmpeg was stopped by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

std::string finishFfmpeg(FfmpegChild& child) {
  closeOnce(child.input);
  // Closed before the wait, so that a child with unread progress cannot block forever on a full
  // pipe.
  closeOnce(child.progress);
  if (child.pid <= 0) {
    closeOnce(child.log);
    return "ffmpeg was not started";
  }
  int status = 0;
  std::string ended;
  while (waitpid(child.pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ended = std::string("lost ffmpeg: ") + std::strerror(errno);
      break;
    }
  }
  // A second call then reports that nothing was started, rather than waiting on a stale id.
  child.pid = -1;
  if (ended.empty()) ended = howItEnded(status);
  if (!ended.empty()) {
    const std::string said = lastLine(child.log);
    if (!said.empty()) ended += ": " + said;
  }
  closeOnce(child.log);
  return ended;
}

}  // namespace shotscene_internal
