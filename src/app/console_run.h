#pragma once
// A program's run on the library, told on the console: "Shot segmentation
// analysis..." once the video proved usable, "Scene segmentation analysis..."
// as the scenes begin, "Completed!" once every result is in place, each at
// its moment from the run's progress; the progress line on a terminal while
// it lasts; a failure as its console line ("Can not load video file", "Can
// not write result files") with the line on standard error that names what
// it concerns and why; at the end the run's last line and the exit code.
#include <chrono>
#include <functional>
#include <string>

#include <shotscene/shotscene.h>

namespace shotscene_internal {

// The run itself, followed through the monitor it is given.
using ConsoleRun = std::function<shotscene::Analysis(const shotscene::Monitor& monitor)>;

// 0 when the run went through, -1 after its failure was told. start is when
// the program began; pageName, when not empty, is named in the last line too.
int runOnConsole(const std::string& videoPath, const ConsoleRun& run, std::chrono::steady_clock::time_point start,
                 const std::string& pageName = "");

}  // namespace shotscene_internal
