#pragma once
// What the export tests share: the videos they export from, made once per
// build tree and copied, and the real readers they check the files with.
#include <string>
#include <vector>

// A few frames of flat grey at the rate (as ffmpeg takes it: "25",
// "30000/1001") in the path's container: the exports read only its rate.
void writeRateVideo(const std::string& path, const std::string& rate);

// Videos with sound for the chapters and the cut lists: shots of moving
// pictures, some alike, so that the analysis finds cuts and scenes in them,
// with a tone under all of it.
struct ChapterClip {
  const char* what;
  const char* rate;       // as ffmpeg takes it: "25", "30000/1001"
  double fps;             // the exact rate
  const char* container;  // "mp4", "mkv", ...
};

// The clip at the clip's rate, H.264 and AAC in its container, copied to
// the path (the results are written beside it).
void writeChapterClip(const std::string& path, const ChapterClip& clip);

// The frames of each shot of the clip, in order.
const std::vector<int>& chapterClipShotLengths();

// Whether the program is on PATH; empty, or why a test that needs it is skipped.
std::string programMissing(const std::string& program, const std::string& package);

// What Debian's Python prints running the script with the arguments; a
// failing script fails the test.
std::string python(const std::string& script, const std::vector<std::string>& arguments);

// A stand-in ffmpeg in "<folder>/tools": it writes every argument it gets
// to "<folder>/calls.log", each ended by a zero byte and the call by a line
// end, makes the file its last argument names ("file:" taken off), runs the
// lines of `more`, then exits with the code. The environment entries that
// put it first on PATH, for runProgram.
std::vector<std::string> standInFfmpeg(const std::string& folder, int exitCode, const std::string& more = "");

// The calls such a log holds, each as its arguments.
std::vector<std::vector<std::string>> recordedCalls(const std::string& log);
