#pragma once
// Debian's ffmpeg as a child process, started from an argument vector (never
// a shell): its standard input either empty or a pipe that takes raw frames,
// its standard output empty or a pipe that carries its progress report, its
// standard error kept in a file beside its output, so that what it says
// reaches the user only when it fails (decoding the sound just after a seek
// into a program stream says a lot, all of it harmless). The files it reads
// and writes are handed to it open, as /dev/fd/3 and /dev/fd/4: it opens no
// name that a link planted meanwhile could lead elsewhere.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace shotscene_internal {

struct FfmpegChild {
  pid_t pid = -1;
  int input = -1;     // write end of the frame pipe; -1 when it takes none
  int progress = -1;  // read end of the "-progress pipe:1" report; -1 when not asked
  int log = -1;       // the file that holds its standard error
};

// What ffmpeg is handed open: the file it writes (its /dev/fd/3), the video
// it reads (its /dev/fd/4; -1: none) and the file its standard error goes to.
struct FfmpegFiles {
  int output = -1;
  int source = -1;
  int log = -1;
};

// The names ffmpeg reads the handed files by.
constexpr const char* kFfmpegOutput = "file:/dev/fd/3";
constexpr const char* kFfmpegSource = "file:/dev/fd/4";

// Starts ffmpeg on the arguments (arguments[0] is "ffmpeg", found on PATH).
// The child takes over files.log; the other two stay the caller's. Empty
// text, or what kept it from starting.
std::string startFfmpeg(const std::vector<std::string>& arguments, bool takesFrames,
                        bool reportsProgress, const FfmpegFiles& files, FfmpegChild& child);

// Writes the bytes to the child's frame pipe; false once it has stopped reading.
bool feedFfmpeg(FfmpegChild& child, const void* bytes, std::size_t size);

// Closes the frame pipe: ffmpeg sees the end of its frames and finishes on its own.
void endFfmpegInput(FfmpegChild& child);

// Calls framesDone with each frame count of the progress report, until the child closes it.
void followFfmpegProgress(FfmpegChild& child, const std::function<void(long long)>& framesDone);

// Closes the frame pipe and waits for the child to end, then closes its
// log. Empty text when it ended with success, else how it ended and the last
// line it wrote.
std::string finishFfmpeg(FfmpegChild& child);

}  // namespace shotscene_internal
