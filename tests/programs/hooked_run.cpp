// shotscene's run with a test's hook at one point between its writes, where
// it kills the run or disturbs its folder, as a crash or another program would:
//   hooked_run VIDEO [-kf_shot] [-kf_scene] --at POINT ACTION [ARGUMENT...]
// POINT: shots-found, images-ahead, scenes-found, images-written, before-placing,
//   placing-waits (another run places a set of the same base path),
//   placed-N (after the N-th result put in place), set-placed.
// ACTION: kill; replace-video OTHER (renamed over the video); rewrite-video
//   OTHER (its bytes written into the video's own file); rewrite-video-keeping-time
//   OTHER (the same, cut or padded to the video's size, its time put back); cut-video BYTES (cut
//   to that size and grown back with zeros, size and time as they were);
//   link NAME TARGET (in place of whatever is there); append-only FOLDER;
//   signal INT|TERM|HUP (raised in the run's own thread); touch FILE;
//   touch-and-wait FILE UNTIL (makes FILE, then waits up to a minute for UNTIL).
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <chrono>

#include "app/console_run.h"
#include "app/library_run.h"

using namespace shotscene_internal;

namespace {

namespace fs = std::filesystem;

int fail(const std::string& message) {
  std::fprintf(stderr, "hooked_run: %s\n", message.c_str());
  return 2;
}

void copyInPlace(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(to, std::ios::binary | std::ios::trunc) << bytes;
}

// Another video's bytes written into the video's own file, cut or padded
// with zeros to its size, its modification time put back.
void rewriteKeepingSizeAndTime(const std::string& video, const std::string& other) {
  struct stat before;
  stat(video.c_str(), &before);
  copyInPlace(other, video);
  truncate(video.c_str(), before.st_size);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  utimensat(AT_FDCWD, video.c_str(), times, 0);
}

// Damage that leaves the file's size and modification time as they were.
void cutKeepingIdentity(const std::string& video, long keptBytes) {
  struct stat before;
  stat(video.c_str(), &before);
  truncate(video.c_str(), keptBytes);
  truncate(video.c_str(), before.st_size);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  utimensat(AT_FDCWD, video.c_str(), times, 0);
}

void makeAppendOnly(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags |= FS_APPEND_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  if (fd >= 0) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::size_t at = 0;
  while (at < arguments.size() && arguments[at] != "--at") ++at;
  if (at == 0 || at + 2 >= arguments.size()) return fail("usage: VIDEO [switches] --at POINT ACTION [ARGUMENT...]");

  const auto start = std::chrono::steady_clock::now();
  const std::string videoPath = arguments[0];
  shotscene::Options options;
  for (std::size_t a = 1; a < at; ++a) {
    if (arguments[a] == "-kf_shot") options.shotKeyframes = true;
    if (arguments[a] == "-kf_scene") options.sceneKeyframes = true;
  }
  const std::string point = arguments[at + 1];
  const std::string action = arguments[at + 2];
  const std::vector<std::string> rest(arguments.begin() + static_cast<long>(at) + 3, arguments.end());

  const auto disturb = [&] {
    if (action == "kill") {
      std::fflush(stdout);
      kill(getpid(), SIGKILL);
    } else if (action == "replace-video" && rest.size() == 1) {
      fs::rename(rest[0], videoPath);
    } else if (action == "rewrite-video" && rest.size() == 1) {
      copyInPlace(rest[0], videoPath);
    } else if (action == "rewrite-video-keeping-time" && rest.size() == 1) {
      rewriteKeepingSizeAndTime(videoPath, rest[0]);
    } else if (action == "cut-video" && rest.size() == 1) {
      cutKeepingIdentity(videoPath, std::stol(rest[0]));
    } else if (action == "link" && rest.size() == 2) {
      fs::remove(rest[0]);
      fs::create_symlink(rest[1], rest[0]);
    } else if (action == "append-only" && rest.size() == 1) {
      makeAppendOnly(rest[0]);
    } else if (action == "touch" && rest.size() == 1) {
      std::ofstream(rest[0]).close();
    } else if (action == "touch-and-wait" && rest.size() == 2) {
      std::ofstream(rest[0]).close();
      for (int waited = 0; waited < 6000 && !fs::exists(rest[1]); ++waited) usleep(10000);
    } else if (action == "signal" && rest.size() == 1 && (rest[0] == "INT" || rest[0] == "TERM" || rest[0] == "HUP")) {
      // To this thread: its handler has run when the run goes on.
      raise(rest[0] == "INT" ? SIGINT : rest[0] == "TERM" ? SIGTERM : SIGHUP);
    } else {
      std::fprintf(stderr, "hooked_run: unknown action %s\n", action.c_str());
      std::_Exit(2);
    }
  };
  const char* const names[] = {"shots-found",    "images-ahead",   "scenes-found",
                               "images-written", "before-placing", "placing-waits"};
  const RunPoint points[] = {RunPoint::shotsFound,    RunPoint::imagesAhead,   RunPoint::scenesFound,
                             RunPoint::imagesWritten, RunPoint::beforePlacing, RunPoint::placingWaits};
  int placed = 0;
  const RunPointHook atPoint = [&](RunPoint reached) {
    if (reached == RunPoint::resultPlaced) ++placed;
    for (int p = 0; p < 6; ++p) {
      if (point == names[p] && reached == points[p]) disturb();
    }
    if (reached == RunPoint::resultPlaced && point == "placed-" + std::to_string(placed)) disturb();
    if (reached == RunPoint::setPlaced && point == "set-placed") disturb();
  };
  return runOnConsole(
      videoPath,
      [&](const shotscene::Monitor& monitor) { return analyseAndWriteAt(videoPath, options, {}, monitor, atPoint); },
      start);
}
