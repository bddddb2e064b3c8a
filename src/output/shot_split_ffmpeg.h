#pragma once
// Debian's ffmpeg as a child process, started from an argument vector (never
// a shell): its standard input either empty or a pipe that takes raw frames,
// its standard output empty or a pipe that carries its progress report, its
// standard error the export's own.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct FfmpegChild {
  pid_t pid = -1;
  int input = -1;     // write end of the frame pipe; -1 when it takes none
  int progress = -1;  // read end of the "-progress pipe:1" report; -1 when not asked
};

// Starts ffmpeg on the arguments (arguments[0] is "ffmpeg", found on PATH).
// Empty text, or what kept it from starting.
std::string startFfmpeg(const std::vector<std::string>& arguments, bool takesFrames,
                        bool reportsProgress, FfmpegChild& child);

// Writes the bytes to the child's frame pipe; false once it has stopped reading.
bool feedFfmpeg(FfmpegChild& child, const void* bytes, std::size_t size);

// Closes the frame pipe: ffmpeg sees the end of its frames and finishes on its own.
void endFfmpegInput(FfmpegChild& child);

// Calls framesDone with each frame count of the progress report, until the child closes it.
void followFfmpegProgress(FfmpegChild& child, const std::function<void(long long)>& framesDone);

// Closes the frame pipe and waits for the child to end. Empty text when it
// ended with success, else how it ended.
std::string finishFfmpeg(FfmpegChild& child);
