#pragma once
// Shared fixtures: temporary folders, generated videos, running the real binary.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

// A fresh folder under the system's temporary directory, removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A steady, textured picture that differs clearly from every other seed:
// random coloured rectangles and circles on a coloured ground. dx/dy shift
// the content (camera-like motion).
cv::Mat texturedFrame(int width, int height, int seed, int dx = 0, int dy = 0);

// A uniform colour frame (BGR).
cv::Mat flatFrame(int width, int height, cv::Scalar colour);

// Writes the frames losslessly (FFV1 in AVI) with OpenCV's FFmpeg backend.
void writeLosslessVideo(const std::string& path, const std::vector<cv::Mat>& frames, double fps);

// The same through ffmpeg from PNG pictures (FFV1 on packed BGR), for sizes
// OpenCV's writer rounds down to even: odd widths and heights stay as given.
void writeLosslessVideoAnySize(const std::string& path, const std::vector<cv::Mat>& frames, double fps);

// Writes the frames as an MJPEG AVI (full-range 4:2:0, one JPEG per frame),
// encoded by ffmpeg from a lossless copy.
void writeMjpegVideo(const std::string& path, const std::vector<cv::Mat>& frames, double fps);

// An MPEG-2 program stream of 3 s of 720x528 pictures and sound (made once)
// whose first sequence extension claims (720 + 4096 h) x (528 + 4096 v)
// pixels, which its pictures do not hold: OpenCV's reader throws on such
// frames. h and v are 0 to 3.
void writeDamagedProgramStream(const std::string& path, int h, int v);

// Shots of `lengths[i]` frames each, shot i showing texturedFrame(seed = seeds[i]).
std::vector<cv::Mat> shotFrames(int width, int height, const std::vector<int>& lengths,
                                const std::vector<int>& seeds);

struct RunResult {
  int exitCode = 0;           // as the shell sees it (255 for -1)
  std::string output;         // standard output
};

// Runs the shotscene binary with the arguments (each quoted for the shell),
// from the given working folder when one is named.
RunResult runShotscene(const std::vector<std::string>& arguments, const std::string& workingDir = "");

// The same, with the binary started by a wrapper command line ("timeout 60", ...).
RunResult runShotsceneUnder(const std::string& wrapper, const std::vector<std::string>& arguments,
                            const std::string& workingDir = "");

// The same with the shotscene-report binary.
RunResult runShotsceneReport(const std::vector<std::string>& arguments, const std::string& workingDir = "");

// Runs a shell command line; returns its exit code. Output goes to /dev/null.
int runCommand(const std::string& commandLine);

// Runs a shell command line and returns its standard output (standard error is dropped).
std::string commandOutput(const std::string& commandLine);

// Quotes a text for the shell.
std::string shellQuote(const std::string& text);

std::string readFile(const std::string& path);

// Writes the bytes as the whole file, replacing what it held.
void writeText(const std::string& path, const std::string& bytes);

// How often the part occurs in the text, occurrences not overlapping.
std::size_t occurrences(const std::string& text, const std::string& part);

// The names of a folder's entries, sorted.
std::vector<std::string> folderEntries(const std::string& folder);

// The paths of everything under a folder, at any depth, sorted.
std::vector<std::string> everythingUnder(const std::string& folder);

// Everything in a folder, at any depth, by its path inside it: a file's
// bytes, "<folder>", or "-> target" for a link (never followed).
std::map<std::string, std::string> folderState(const std::string& folder);

// Every frame the reader delivers, front to back, up to its first failed read.
std::vector<cv::Mat> decodedFrames(const std::string& path);

// `frames` frames of each of ffmpeg's sources ("testsrc2=s=320x180", at 25 a
// second), through `filter` when one is named, each encoded as H.264 by one
// ffmpeg run, then decoded as above, one source after the other.
std::vector<cv::Mat> decodedSourceFrames(const std::vector<std::string>& sources, int frames,
                                         const std::string& filter = "");

// Frame slots the reader gives, read on past failed reads, up to and including
// the last one that gives a picture: a damaged frame inside counts, failures
// after the last picture do not.
int framesThroughLastReadable(const std::string& path);
bool fileExists(const std::string& path);

// All rows of a shot table, five numbers each.
std::vector<std::vector<int>> readIntRows(const std::string& path, int columns);

// A test-case name made of the letters and digits of a text ("drop at pair 1" -> drop_at_pair_1).
std::string caseNameFromText(const std::string& text);

// Names the rows of a parameter table by their `what` text:
// INSTANTIATE_TEST_SUITE_P(Rules, Suite, ::testing::Values(...), CaseName());
struct CaseName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return caseNameFromText(info.param.what);
  }
};
