/*
 * Makes the videos the export tests read and stands in for the programs around them. Real clips
 * are encoded with ffmpeg under a madeOnce key and copied to the path asked for, which must not
 * exist yet. For tests of the command line alone, standInFfmpeg puts a shell script first on PATH
 * that logs its arguments, and recordedCalls turns that log back into argument lists. The log
 * format ties these two together, so they have to change as a pair.
 */
#include "support/export_videos.h"

#include <cstdlib>
#include <filesystem>

#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
// The pictures of shots 1 and 3, and 4 and 6, are alike; every shot is far
// longer than a second.
const std::vector<int> kLengths = {110, 60, 130, 120, 45, 140};
// Paired with kLengths by index, so both need the same length. The repeated 11 and 13 make the
// like shots. The six shots start at frames 0, 110, 170, 300, 420 and 465, and the clip has 605
// frames.
const std::vector<int> kSeeds = {11, 12, 11, 13, 14, 13};

std::vector<cv::Mat> clipFrames() {
  std::vector<cv::Mat> frames;
  for (std::size_t s = 0; s < kLengths.size(); ++s) {
    for (int f = 0; f < kLengths[s]; ++f) {
      // Half a pixel a frame to the side: no two frames alike, the picture the same.
      frames.push_back(texturedFrame(kWidth, kHeight, kSeeds[s], f / 2 - 32, 0));
    }
  }
  return frames;
}

}  // namespace

void writeRateVideo(const std::string& path, const std::string& rate) {
  const std::string container = fs::path(path).extension().string();
  const std::string made =
      madeOnce("three grey frames at " + rate + " in " + container, [&](const std::string& folder) {
        // The rate goes to ffmpeg as text, so a fraction such as 30000/1001 stays exact. The
        // "file:" prefix keeps ffmpeg from reading a colon in the path as the end of a protocol
        // name.
        const ProgramResult run = runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                              "color=c=gray:s=64x48:r=" + rate, "-frames:v", "3", "-c:v",
                                              "ffv1", "file:" + folder + "/grey" + container});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
      });
  fs::copy_file(made + "/grey" + container, path);
}

const std::vector<int>& chapterClipShotLengths() { return kLengths; }

void writeChapterClip(const std::string& path, const ChapterClip& clip) {
  const std::string name = std::string("clip.") + clip.container;
  // The fingerprint is part of the key because another ffmpeg may encode the same frames
  // differently; a changed one leads to a new clip.
  const std::string made =
      madeOnce(std::string("chapter clip at ") + clip.rate + " in " + clip.container + " by " +
                   programFingerprint("/usr/bin/ffmpeg"),
               [&](const std::string& folder) {
                 // OpenCV's writer keeps 29.97 as 2997/100: the rate is given to ffmpeg exactly.
                 writeLosslessVideo(folder + "/lossless.avi", clipFrames(), 25);
                 // -r ahead of the input overrides the 25 frames/s of the lossless file, so the
                 // frames stay the same and just their times change. The sine source has no end of
                 // its own; -shortest stops it with the video.
                 const ProgramResult run = runProgram(
                     {"ffmpeg", "-v", "error", "-y", "-r", clip.rate, "-i", folder + "/lossless.avi", "-f", "lavfi", "-i",
                      "sine=f=440:r=48000", "-map", "0:v", "-map", "1:a", "-shortest", "-c:v", "libx264",
                      "-preset", "veryfast", "-crf", "20", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "aac",
                      "file:" + folder + "/" + name});
                 ASSERT_EQ(run.exitCode, 0) << run.errors;
                 fs::remove(folder + "/lossless.avi");
               });
  fs::copy_file(made + "/" + name, path);
}

std::string programMissing(const std::string& program, const std::string& package) {
  // The name arrives as $0 and not as part of the script text, so the shell never parses it.
  if (runProgram({"/bin/sh", "-c", "command -v \"$0\"", program}).exitCode == 0) return "";
  return "no " + program + " on PATH (scripts/setup.sh --tests installs Debian's " + package + ")";
}

std::string python(const std::string& script, const std::vector<std::string>& arguments) {
  TempDir dir;
  writeText(dir.file("check.py"), script);
  std::vector<std::string> argv = {"/usr/bin/python3", dir.file("check.py")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProgramResult run = runProgram(argv);
  // A failed script is reported without stopping, because ASSERT can't be used in a function that
  // returns a value; the caller still gets the output.
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  return run.output;
}

// The script logs each argument with a zero byte after it and ends the call with a newline. Its
// empty loop leaves the last argument in `last`, taken as the output file, which gets the text
// "partial" even when exitCode reports a failure. `more` runs after that and must end in a
// newline, since the exit line follows directly.
std::vector<std::string> standInFfmpeg(const std::string& folder, int exitCode, const std::string& more) {
  const std::string tools = folder + "/tools";
  fs::create_directories(tools);
  writeText(tools + "/ffmpeg", "#!/bin/sh\n"
                               "printf '%s\\0' \"$@\" >> \"$FFMPEG_LOG\"\n"
                               "printf '\\n' >> \"$FFMPEG_LOG\"\n"
                               "for last; do :; done\n"
                               "printf partial > \"${last#file:}\"\n" + more +
                               "exit " + std::to_string(exitCode) + "\n");
  fs::permissions(tools + "/ffmpeg", fs::perms::owner_all);
  return {"PATH=" + tools + ":" + std::getenv("PATH"), "FFMPEG_LOG=" + folder + "/calls.log"};
}

// A newline ends a call just when no argument is being collected, so one inside an argument is
// kept: "-i", zero, "a\nb", zero, newline gives one call with two arguments. An argument must
// therefore not begin with a newline.
std::vector<std::vector<std::string>> recordedCalls(const std::string& log) {
  std::vector<std::vector<std::string>> calls;
  std::vector<std::string> call;
  std::string argument;
  for (char c : readFile(log)) {
    if (c == '\0') {
      call.push_back(argument);
      argument.clear();
    } else if (c == '\n' && argument.empty()) {
      calls.push_back(call);
      call.clear();
    } else {
      argument += c;
    }
  }
  return calls;
}
