// ctest processes 3: Inputs/FaultMatrix
// ctest processes 2: Points/DisturbedRun
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output/result_set.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace fs = std::filesystem;

namespace {

// Runs the built program as a child process on damaged, odd or obstructed inputs and output
// folders, then compares its exit code, standard output, standard error and the files it leaves
// with what a row expects. The parameterized tests share one course: a fresh temporary folder is
// filled, its state is recorded, the program runs, and the state is compared again. Costly videos
// and clean reference runs come from madeOnce and are copied into the test's folder, so a test
// changes its own copy. Later tests put an earlier result set beside the clip and use a second
// binary with hooks to kill or disturb a run at a named point. The order matters: the recorded
// state has to follow the whole setup and precede the run.
constexpr const char* kCompleted =
    "Shot segmentation analysis...\nScene segmentation analysis...\nCompleted!\n";
// Holds neither analysis line, so matching it exactly also proves that the video was refused
// before the first analysis was announced.
constexpr const char* kUnusable = "Can not load video file\n";

// What one row hands to the binary, and where its results must appear.
struct Input {
  // Handed over unchanged, relative or absolute, and expected unchanged at the start of the error
  // line. A row that gives a relative path must set workingDir too.
  std::string pathArgument;
  std::string workingDir;  // empty: the test's own
  std::string resultBase;  // absolute
};

using MakeInput = std::function<Input(const TempDir&)>;

// One row of the input table. The make function runs inside the test body with that test's own
// folder, so building the table touches no disk.
struct FaultCase {
  const char* what;
  MakeInput make;
  int expectedFrames;  // 0: the video cannot be used; kDecodableFrames: as many as decode
  // Why an unusable video cannot be used, as standard error names it after its path.
  const char* reason = nullptr;
};

// Negative, so it can be neither a real frame count nor the 0 that marks a refusal. The test then
// counts the frames itself by decoding the video.
constexpr int kDecodableFrames = -1;

constexpr const char* kRefusedContainer = "refused: playlist or other non-media container";
// FFmpeg's own wording for invalid data. The rows that use it compare the whole error line, so a
// library that worded it differently would fail them.
constexpr const char* kNotVideo = "Invalid data found when processing input";

// Derives the result base by cutting at the first dot after the last slash:
// "v1.2/clips.final/match.final.avi" gives "v1.2/clips.final/match". Dots in folder names are
// skipped because the search starts at that slash, and a name without a dot is kept whole, since
// find then returns npos.
Input plain(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  return {path, "", path.substr(0, path.find('.', path.find_last_of('/')))};
}

std::string randomBytes(std::size_t count) {
  // The fixed seed gives the same bytes on every run, so a failure on this input can be repeated.
  std::mt19937 random(2026);
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The same shots recur across the tables: each video is made once and copied.
void writeShots(const std::string& path, int width, int height, const std::vector<int>& lengths, double fps = 25) {
  // The key has to name everything that shapes the video, or two different requests would share
  // one file. The rate enters with six decimals, so 99.9 becomes 99.900000. The seeds are constant
  // and stand in the text; a change to them belongs in the key as well.
  std::string key = "shots of seeds 1 to 6 at " + std::to_string(width) + "x" + std::to_string(height) + ", " +
                    std::to_string(fps) + " fps, frames";
  for (int length : lengths) key += " " + std::to_string(length);
  const std::string made = madeOnce(key, [&](const std::string& folder) {
    writeLosslessVideo(folder + "/shots.avi", shotFrames(width, height, lengths, {1, 2, 3, 4, 5, 6}), fps);
  });
  // Overwriting is needed by the test that writes a second, shorter clip over the first one;
  // without the option copy_file fails on an existing file.
  fs::copy_file(made + "/shots.avi", path, fs::copy_options::overwrite_existing);
}

// ffmpeg writes sizes that OpenCV's writer would round to even numbers.
void writeWithFfmpeg(const std::string& path, int width, int height, int frames) {
  const std::string source = "testsrc2=s=" + std::to_string(width) + "x" + std::to_string(height) + ":r=25";
  // ASSERT_EQ needs a function that returns void, and it leaves only this helper: the caller goes
  // on after a failure, which is still recorded. The pixel format bgr0 has no subsampled colour
  // planes, so odd sides such as 7 by 5 need no rounding.
  ASSERT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i " + shellQuote(source) + " -frames:v " +
                       std::to_string(frames) + " -c:v ffv1 -pix_fmt bgr0 " + shellQuote(path)),
            0);
}

// Three shots in H.264, made once: the case's copy is source.mp4 in its folder.
std::string h264Video(const TempDir& dir) {
  const std::string made = madeOnce("three shots in H.264", [](const std::string& folder) {
    writeShots(folder + "/source.avi", 320, 240, {30, 30, 30});
    // The faststart flag puts the MP4 index ahead of the frame data. The rows that damage this
    // video rely on it: the first KiB then ends early in the file's structure, and a hole in the
    // middle hits frames and not the index.
    EXPECT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(folder + "/source.avi") +
                         " -c:v libx264 -pix_fmt yuv420p -movflags +faststart " + shellQuote(folder + "/source.mp4")),
              0);
  });
  const std::string video = dir.file("source.mp4");
  // Copied without an overwrite option, so a second call for the same folder would throw. The
  // lossless source stays behind in the shared folder.
  fs::copy_file(made + "/source.mp4", video);
  return video;
}

// The lambda captures by value because it outlives this call: the table keeps it until the test
// runs. Frames expected in a row are the sum of the lengths, so {60, 60} goes with 120.
MakeInput shots(const std::string& name, int width, int height, std::vector<int> lengths, double fps = 25) {
  return [=](const TempDir& dir) {
    writeShots(dir.file(name), width, height, lengths, fps);
    return plain(dir, name);
  };
}

MakeInput byFfmpeg(const std::string& name, int width, int height, int frames) {
  return [=](const TempDir& dir) {
    writeWithFfmpeg(dir.file(name), width, height, frames);
    return plain(dir, name);
  };
}

// ffmpeg's test picture scaled down to the size: its sources refuse sides of one pixel.
void writeScaledWithFfmpeg(const std::string& path, int width, int height, int frames) {
  // A single frame gets no codec option, which leaves the choice to the file extension: "dot.png"
  // becomes a PNG picture. Longer clips are stored losslessly with ffv1, as in writeWithFfmpeg.
  ASSERT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=s=64x64:r=25 -vf scale=" + std::to_string(width) +
                       ":" + std::to_string(height) + " -frames:v " + std::to_string(frames) +
                       (frames > 1 ? " -c:v ffv1 -pix_fmt bgr0 " : " ") + shellQuote(path)),
            0);
}

MakeInput scaledByFfmpeg(const std::string& name, int width, int height, int frames) {
  return [=](const TempDir& dir) {
    writeScaledWithFfmpeg(dir.file(name), width, height, frames);
    return plain(dir, name);
  };
}

// A playlist or list of files, named as a video, that names another file beside it.
MakeInput listNaming(const std::string& name, const std::string& text) {
  // The text is written as given and no file it names is created here. The row has to put that
  // file in the same folder itself, before or after this call.
  return [=](const TempDir& dir) {
    writeText(dir.file(name), text);
    return plain(dir, name);
  };
}

// The video of two 20-frame shots under a name like an address, run by its
// relative name; beside it, under the name the address would lead to, one of 30 frames.
MakeInput namedLikeAnAddress(const std::string& name, const std::string& addressed) {
  return [=](const TempDir& dir) {
    writeShots(dir.file(name), 160, 120, {20, 20});
    writeShots(dir.file(addressed), 160, 120, {30});
    return Input{name, dir.path(), dir.file(name.substr(0, name.find('.')))};
  };
}

MakeInput damagedProgramStream(const std::string& name, int h, int v) {
  return [=](const TempDir& dir) {
    writeDamagedProgramStream(dir.file(name), h, v);
    return plain(dir, name);
  };
}

// Creating a FIFO does not block; opening it for reading would, as long as nobody opens the
// writing end. The test never opens that end.
void makeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }

// Creates the whole chain of folders, so the folder argument may hold slashes. The clip has two
// shots of 20 frames, hence the 40 that its rows expect, and the results belong in the same folder
// as the video.
MakeInput inFolder(const std::string& folder, const std::string& name) {
  return [=](const TempDir& dir) {
    fs::create_directories(dir.file(folder));
    const std::string relative = folder + "/" + name;
    writeShots(dir.file(relative), 160, 120, {20, 20});
    return plain(dir, relative);
  };
}

const std::vector<FaultCase>& faultCases() {
  static const std::vector<FaultCase> cases{
      // Unusable: refused with one line, nothing written.
      {"missing path", [](const TempDir& dir) { return plain(dir, "missing.mp4"); }, 0,
       "No such file or directory"},
      {"a directory",
       [](const TempDir& dir) {
         fs::create_directory(dir.file("folder.mp4"));
         return plain(dir, "folder.mp4");
       },
       0, "not a regular file"},
      {"an empty file",
       [](const TempDir& dir) {
         writeText(dir.file("empty.mp4"), "");
         return plain(dir, "empty.mp4");
       },
       0, kNotVideo},
      {"random bytes named mp4",
       [](const TempDir& dir) {
         writeText(dir.file("noise.mp4"), randomBytes(4096));
         return plain(dir, "noise.mp4");
       },
       0, kNotVideo},
      {"a text file named avi",
       [](const TempDir& dir) {
         writeText(dir.file("notes.avi"), "shot list for tuesday\n1 10\n11 20\n");
         return plain(dir, "notes.avi");
       },
       0, kNotVideo},
      // OpenCV itself warns that it cannot read the stream's parameters.
      {"a kilobyte of zeros named h264",
       [](const TempDir& dir) {
         writeText(dir.file("blank.h264"), std::string(1024, '\0'));
         return plain(dir, "blank.h264");
       },
       0, kNotVideo},
      {"a video cut after its first KiB",
       [](const TempDir& dir) {
         writeText(dir.file("head.mp4"), readFile(h264Video(dir)).substr(0, 1024));
         fs::remove(dir.file("source.mp4"));
         return plain(dir, "head.mp4");
       },
       0, "the file ends too early"},
      // FFmpeg itself says "moov atom not found"; only the run's own line is seen.
      {"an MP4 cut before its index",
       [](const TempDir& dir) {
         const std::string lossless = dir.file("source.avi");
         writeShots(lossless, 160, 120, {30});
         EXPECT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(lossless) + " -c:v libx264 " +
                              shellQuote(dir.file("whole.mp4"))),
                   0);
         const std::string bytes = readFile(dir.file("whole.mp4"));
         fs::remove(lossless);
         fs::remove(dir.file("whole.mp4"));
         writeText(dir.file("unindexed.mp4"), bytes.substr(0, bytes.size() / 2));
         return plain(dir, "unindexed.mp4");
       },
       0, kNotVideo},
      {"frame rate 100 is refused", shots("fast.avi", 64, 48, {10}, 100), 0, "frame rate 100 is not usable (below 100 is)"},
      {"frame rate 120 is refused", shots("faster.avi", 64, 48, {10}, 120), 0, "frame rate 120 is not usable (below 100 is)"},
      {"an audio file without a video stream",
       [](const TempDir& dir) {
         EXPECT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i sine=d=1 -c:a aac " + shellQuote(dir.file("tune.mp4"))),
                   0);
         return plain(dir, "tune.mp4");
       },
       0, "no video stream"},

      // Not a regular file: refused before anything opens it, so nothing blocks or runs on.
      {"a FIFO named mp4",
       [](const TempDir& dir) {
         makeFifo(dir.file("pipe.mp4"));
         return plain(dir, "pipe.mp4");
       },
       0, "not a regular file"},
      {"a link to an endless device named h264",
       [](const TempDir& dir) {
         fs::create_symlink("/dev/zero", dir.file("zero.h264"));
         return plain(dir, "zero.h264");
       },
       0, "not a regular file"},

      // Lists and playlists never lead the decode to another file: the file beside
      // them is a real video, so following them would analyse it.
      {"a concatenation list named mp4",
       [](const TempDir& dir) {
         h264Video(dir);
         return listNaming("list.mp4", "ffconcat version 1.0\nfile source.mp4\n")(dir);
       },
       0, kRefusedContainer},
      {"an HLS playlist named mp4",
       [](const TempDir& dir) {
         EXPECT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(h264Video(dir)) + " -c copy -f mpegts " +
                              shellQuote(dir.file("segment.ts"))),
                   0);
         return listNaming("live.mp4",
                           "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:3.6,\n"
                           "segment.ts\n#EXT-X-ENDLIST\n")(dir);
       },
       0, kRefusedContainer},
      // A name that reads like an address is the local file of that very name:
      // beside each lies another video that reading it as an address would analyse.
      {"a file named as a protocol address", namedLikeAnAddress("concat:clip.avi", "clip.avi"), 40},
      {"a file named file: and another name", namedLikeAnAddress("file:clip.avi", "clip.avi"), 40},
      {"a colon in a time of day", namedLikeAnAddress("10:30 meeting.avi", "30 meeting.avi"), 40},
      {"a colon before a take", namedLikeAnAddress("interview:take2.avi", "take2.avi"), 40},
      // Opening the FIFO it names would block the run: the list is refused unread.
      {"a concatenation list named mp4 naming a FIFO",
       [](const TempDir& dir) {
         makeFifo(dir.file("pipe.mp4"));
         return listNaming("list.mp4", "ffconcat version 1.0\nfile pipe.mp4\n")(dir);
       },
       0, kRefusedContainer},

      // Usable but damaged or odd: a complete result over the frames that decode.
      {"a video cut in the middle",
       [](const TempDir& dir) {
         writeShots(dir.file("whole.avi"), 320, 240, {30, 30, 30});
         const std::string bytes = readFile(dir.file("whole.avi"));
         fs::remove(dir.file("whole.avi"));
         writeText(dir.file("cut.avi"), bytes.substr(0, bytes.size() * 6 / 10));
         return plain(dir, "cut.avi");
       },
       kDecodableFrames},
      {"a corrupted byte range in the middle",
       [](const TempDir& dir) {
         std::string bytes = readFile(h264Video(dir));
         fs::remove(dir.file("source.mp4"));
         for (std::size_t b = bytes.size() / 2; b < bytes.size() / 2 + 3000; ++b) bytes[b] = '\xAA';
         writeText(dir.file("damaged.mp4"), bytes);
         return plain(dir, "damaged.mp4");
       },
       90},
      // OpenCV's reader throws on such frames; they are damaged frames, never an abort.
      {"an MPEG-2 program stream whose header claims 4816x8720", damagedProgramStream("claims.mpg", 1, 2),
       kDecodableFrames},
      {"an MPEG-2 program stream whose header claims 8912x12816", damagedProgramStream("claims_more.mpg", 2, 3),
       kDecodableFrames},
      {"frame rate 0.9", shots("slow.avi", 160, 120, {12}, 0.9), 12},
      {"frame rate 99.9", shots("quick.avi", 160, 120, {60, 60}, 99.9), 120},
      {"1 frame", shots("f1.avi", 160, 120, {1}), 1},
      {"2 frames", shots("f2.avi", 160, 120, {2}), 2},
      {"5 frames", shots("f5.avi", 160, 120, {5}), 5},
      {"6 frames", shots("f6.avi", 160, 120, {6}), 6},
      {"11 frames", shots("f11.avi", 160, 120, {11}), 11},
      {"12 frames", shots("f12.avi", 160, 120, {12}), 12},
      {"13 frames", shots("f13.avi", 160, 120, {13}), 13},
      {"2 by 2 pixels", shots("tiny.avi", 2, 2, {20}), 20},
      {"16 by 16 pixels", shots("small.avi", 16, 16, {20}), 20},
      {"7 by 5 pixels", byFfmpeg("odd.avi", 7, 5, 20), 20},
      {"4000 by 100 pixels", shots("wide.avi", 4000, 100, {20, 20}), 40},
      {"100 by 4000 pixels", shots("tall.avi", 100, 4000, {20, 20}), 40},
      {"601 pixels wide", byFfmpeg("w601.avi", 601, 120, 30), 30},
      {"600 pixels wide", byFfmpeg("w600.avi", 600, 120, 30), 30},
      // A side of one pixel: no keypoints, but every other measure and every result.
      {"1 by 1 pixel", scaledByFfmpeg("dot.avi", 1, 1, 20), 20},
      {"1 by 2 pixels", scaledByFfmpeg("pair.avi", 1, 2, 20), 20},
      {"2 by 1 pixels", scaledByFfmpeg("flat_pair.avi", 2, 1, 20), 20},
      {"1 by 100 pixels", scaledByFfmpeg("column.avi", 1, 100, 20), 20},
      {"100 by 1 pixels", scaledByFfmpeg("row.avi", 100, 1, 20), 20},
      {"4000 by 1 pixels, reduced to one row", scaledByFfmpeg("line.avi", 4000, 1, 20), 20},
      {"a 1 by 1 PNG picture", scaledByFfmpeg("dot.png", 1, 1, 1), 1},
      // A picture named with a frame-number pattern is one file, read as itself,
      // never as the numbered series beside it.
      {"a picture named as an image sequence pattern",
       [](const TempDir& dir) {
         // One picture, copied: ffmpeg would write the name as a pattern too.
         writeScaledWithFfmpeg(dir.file("picture.png"), 16, 16, 1);
         for (int n = 1; n <= 5; ++n) fs::copy_file(dir.file("picture.png"), dir.file("frame00" + std::to_string(n) + ".png"));
         fs::rename(dir.file("picture.png"), dir.file("frame%03d.png"));
         return plain(dir, "frame%03d.png");
       },
       1},
      // FFmpeg's complaints about the damage are kept off standard error.
      {"a transport stream with a damaged stretch",
       [](const TempDir& dir) {
         EXPECT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=s=160x120:r=25 -frames:v 100 -c:v libx264 "
                              "-f mpegts " + shellQuote(dir.file("whole.ts"))),
                   0);
         std::string bytes = readFile(dir.file("whole.ts"));
         fs::remove(dir.file("whole.ts"));
         for (std::size_t b = bytes.size() / 3; b < bytes.size() / 3 + 20000; ++b) bytes[b] = b % 7 == 0 ? 'G' : '\x11';
         writeText(dir.file("damaged.ts"), bytes);
         return plain(dir, "damaged.ts");
       },
       kDecodableFrames},

      // Paths.
      {"spaces in the path", inFolder("my clips", "match day.avi"), 40},
      {"non-ASCII characters in the path", inFolder("été", "fête à 8h.avi"), 40},
      {"dots in folder names", inFolder("v1.2/clips.final", "match.final.avi"), 40},
      {"a leading dot-slash",
       [](const TempDir& dir) {
         writeShots(dir.file("clip.avi"), 160, 120, {20, 20});
         return Input{"./clip.avi", dir.path(), dir.file("clip")};
       },
       40},
      {"a leading dot-dot-slash",
       [](const TempDir& dir) {
         fs::create_directory(dir.file("work"));
         writeShots(dir.file("clip.avi"), 160, 120, {20, 20});
         return Input{"../clip.avi", dir.file("work"), dir.file("clip")};
       },
       40},
      {"a file name without an extension",
       [](const TempDir& dir) {
         writeShots(dir.file("clip.avi"), 160, 120, {20, 20});
         fs::rename(dir.file("clip.avi"), dir.file("clip"));
         return Input{dir.file("clip"), "", dir.file("clip")};
       },
       40},
      // Results named up to 252 bytes: every name, temporaries included, stays legal.
      {"a 240 byte file name", shots(std::string(236, 'n') + ".avi", 160, 120, {20, 20}), 40},
  };
  return cases;
}

// Counts the arrows between start and end times, of which a subtitle block has one. This checks
// the number of blocks, not their times or texts.
int subtitleBlocks(const std::string& path) {
  int blocks = 0;
  const std::string text = readFile(path);
  for (std::size_t at = text.find(" --> "); at != std::string::npos; at = text.find(" --> ", at + 1)) ++blocks;
  return blocks;
}

// Checks the structure of a result set and not its exact cuts, which makes it fit for damaged
// videos. A failed ASSERT leaves this helper early and the caller continues, so nothing after the
// call may depend on its success.
void expectCompleteResults(const std::string& base, int frames) {
  const auto shotRows = readIntRows(base + "_shots.txt", 5);
  ASSERT_FALSE(shotRows.empty());
  // Shots have to follow each other without gap or overlap. With rows 1 to 30 and 31 to 60 the
  // expected first frame goes 1, 31, 61, and the last end has to equal the frame count, 60. Frames
  // are numbered from 1.
  int expectedFirst = 1;
  for (const auto& row : shotRows) {
    EXPECT_EQ(row[0], expectedFirst);
    EXPECT_GE(row[1], row[0]);
    // Columns 2 to 4 are the three keyframes. They may coincide, as they must in a shot of one
    // frame, but may not lie outside the shot.
    for (int k = 2; k < 5; ++k) {
      EXPECT_GE(row[k], row[0]);
      EXPECT_LE(row[k], row[1]);
    }
    expectedFirst = row[1] + 1;
  }
  EXPECT_EQ(shotRows.back()[1], frames);
  // The table merges its last two rows when a keyframe image could not be read;
  // the timeline keeps every shot.
  const int blocks = subtitleBlocks(base + "_shots.srt");
  EXPECT_TRUE(blocks == static_cast<int>(shotRows.size()) || blocks == static_cast<int>(shotRows.size()) + 1)
      << blocks << " timeline blocks for " << shotRows.size() << " table rows";

  const auto sceneRows = readIntRows(base + "_scenes.txt", 7);
  ASSERT_FALSE(sceneRows.empty());
  // For scenes only the outer ends are compared, so the scenes have to start at frame 1 and end at
  // the last frame; gaps between rows are not looked for.
  EXPECT_EQ(sceneRows.front()[0], 1);
  EXPECT_EQ(sceneRows.back()[1], frames);
  EXPECT_EQ(subtitleBlocks(base + "_scenes.srt"), static_cast<int>(sceneRows.size()));
  // The folders have to exist even if a keyframe image could not be read. Exact image names are
  // checked in the test that runs twice.
  EXPECT_TRUE(fs::is_directory(base + "_Shot_Keyframes"));
  EXPECT_TRUE(fs::is_directory(base + "_Scene_Keyframes"));
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {};

// A refusal is quick; an analysis of these small videos takes seconds.
constexpr const char* kRefusalSeconds = "10";
// Text and not a number, because it goes straight into the argument list of the timeout command.
constexpr const char* kRunSeconds = "60";

// The timeout command turns a hang into a failure: on expiry it exits with 124, which matches
// neither outcome. Both branches compare standard output exactly, so an extra or missing line
// fails the row.
TEST_P(FaultMatrix, GivesAClearOutcome) {
  TempDir dir;
  const FaultCase& c = GetParam();
  const Input input = c.make(dir);
  // Taken after the case is made, so the case's own files count as present and a difference comes
  // from the run alone.
  const std::vector<std::string> before = everythingUnder(dir.path());
  const ProgramResult run =
      runProgram({"timeout", c.expectedFrames == 0 ? kRefusalSeconds : kRunSeconds, SHOTSCENE_BINARY,
                  input.pathArgument, "-kf_shot", "-kf_scene"},
                 input.workingDir);
  if (c.expectedFrames == 0) {
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.output, kUnusable);
    // Has to stop the test before the next comparison, which appends the reason to a string;
    // appending a null pointer is undefined.
    ASSERT_NE(c.reason, nullptr) << "every unusable row names its reason";
    EXPECT_EQ(run.errors, input.pathArgument + ": " + c.reason + "\n") << "one line names the file and why";
    EXPECT_EQ(everythingUnder(dir.path()), before) << "nothing is written for an unusable video";
    return;
  }
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kCompleted);
  EXPECT_EQ(run.errors, "") << "standard error, not a terminal, stays empty on success";
  // The decode happens in the test's own process and working directory. A row that uses
  // kDecodableFrames therefore needs a path that does not depend on workingDir, as plain gives it.
  const int frames = c.expectedFrames == kDecodableFrames
                         ? static_cast<int>(decodedFrames(input.pathArgument).size())
                         : c.expectedFrames;
  expectCompleteResults(input.resultBase, frames);
}

// The prefix and the suite name form "Inputs/FaultMatrix", which the ctest line at the top of the
// file also uses, so a new name has to go into both places.
INSTANTIATE_TEST_SUITE_P(Inputs, FaultMatrix, ::testing::ValuesIn(faultCases()), CaseName());

struct LargePictureCase {
  const char* what;
  const char* pixelFormat;  // of the FFV1 pictures, 10000 x 9000
  const char* output;
  const char* reason;  // after the path on standard error; nullptr: none
};

class LargePictures : public ::testing::TestWithParam<LargePictureCase> {};

// Above 89 megapixels the BGR picture passes FFmpeg's 256 MiB buffer cap: it
// is held outside it and analysed. A decoder's own picture above the cap is
// refused, naming the limit.
TEST_P(LargePictures, AreAnalysedOrRefusedNamingTheLimit) {
  const LargePictureCase& c = GetParam();
  TempDir dir;
  const std::string made = ffmpegMadeOnce(std::string("-f lavfi -i color=c=gray:s=10000x9000:r=25 -frames:v 2 "
                                                      "-c:v ffv1 -pix_fmt ") + c.pixelFormat, "large.avi");
  fs::copy_file(made, dir.file("large.avi"));
  const ProgramResult run = runProgram({SHOTSCENE_BINARY, dir.file("large.avi")});
  EXPECT_EQ(run.output, c.output);
  if (c.reason == nullptr) {
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(readIntRows(dir.file("large_shots.txt"), 5), (std::vector<std::vector<int>>{{1, 2, 1, 1, 1}}));
  } else {
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.errors, dir.file("large.avi") + ": " + c.reason + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargePictures,
    ::testing::Values(LargePictureCase{"90 megapixels in 4:2:0", "yuv420p", kCompleted, nullptr},
                      LargePictureCase{"90 megapixels of packed BGR", "bgr0", kUnusable,
                                       "its first frame cannot be decoded (a picture of 10000x9000 may take more "
                                       "than the 256 MiB a decoder buffer may hold)"}),
    CaseName());

// Zeros hold no start code: a raw stream of them never ends a frame, and its
// parser would gather all of it (512 MiB took 1.1 GB). Sparse, they cost no disk.
TEST(RawStreamWithoutFrames, IsRefusedWithinBoundedMemory) {
  TempDir dir;
  const std::string path = dir.file("zeros.h264");
  writeText(path, "");
  // Growing an empty file fills it with zeros without writing them. The size is 512 shifted left
  // by 20 bits, 536870912 bytes, computed in an unsigned type wide enough for a file size.
  fs::resize_file(path, std::uintmax_t{512} << 20);
  const ProgramResult run = runProgram({"timeout", "120", SHOTSCENE_BINARY, path});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, kUnusable);
  // The address sanitizer's own allocator holds freed buffers back: its peak is not the program's.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.peakKilobytes, 640 * 1024) << "peak resident set in KiB";
#endif
}

}  // namespace

namespace {

// Returns the names of all entries, whatever their kind, which is how notes.txt shows up in an
// expected list. Sorting is needed because a folder is read in no defined order.
std::vector<std::string> imageNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The first run gives four shots, the second two, so images of shots 3 and 4 are left over unless
// the second run removes them. The foreign text file placed in between has to survive that
// cleaning.
TEST(OutputAlreadyPresent, ASecondRunReplacesEveryResultAndLeavesNoStaleImage) {
  TempDir dir;
  const std::string video = dir.file("clip.avi");
  writeShots(video, 320, 240, {25, 25, 25, 25});
  ASSERT_EQ(runShotscene({video, "-kf_shot", "-kf_scene"}).exitCode, 0);
  ASSERT_EQ(readIntRows(dir.file("clip_shots.txt"), 5).size(), 4u);
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // second run starts.
  std::ofstream(dir.file("clip_Shot_Keyframes/notes.txt")) << "kept: not an image of ours\n";

  writeShots(video, 320, 240, {30, 30});
  ASSERT_EQ(runShotscene({video, "-kf_shot", "-kf_scene"}).exitCode, 0);
  // Exact rows: first frame, last frame and three keyframes of two 30-frame shots. The second row
  // is the first one moved by 30, from 1, 30, 8, 15, 22 to 31, 60, 38, 45, 52.
  EXPECT_EQ(readIntRows(dir.file("clip_shots.txt"), 5),
            (std::vector<std::vector<int>>{{1, 30, 8, 15, 22}, {31, 60, 38, 45, 52}}));
  EXPECT_EQ(imageNames(dir.file("clip_Shot_Keyframes")),
            (std::vector<std::string>{"notes.txt", "shot1_1.jpg", "shot1_2.jpg", "shot1_3.jpg", "shot2_1.jpg",
                                      "shot2_2.jpg", "shot2_3.jpg"}));
  // Two shots make one scene that lists the first shot's three keyframes.
  EXPECT_EQ(imageNames(dir.file("clip_Scene_Keyframes")),
            (std::vector<std::string>{"scene1_1.jpg", "scene1_2.jpg", "scene1_3.jpg"}));
  EXPECT_EQ(readIntRows(dir.file("clip_scenes.txt"), 7).size(), 1u);
}

// Makes a folder refuse new files for the test's duration, as root too.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const std::string& folder) : folder_(folder) {
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root may create files despite the permission bits, so the effect is tested with a real file
    // and not assumed. If the bits did not help, the immutable flag is tried; it stays recorded
    // only if chattr succeeded, which tells the destructor what to undo.
    if (!refusesFiles()) immutable_ = runCommand("chattr +i " + shellQuote(folder_)) == 0;
  }
  // The immutable flag has to go first, because permissions cannot be changed while it is set. An
  // object of this class must end before the TempDir around it, so that the folder can be deleted:
  // declare it after the TempDir.
  ~UnwritableFolder() {
    if (immutable_) runCommand("chattr -i " + shellQuote(folder_));
    fs::permissions(folder_, fs::perms::owner_all);
  }
  // Tries to create a file and removes it again if that worked. Nothing is left behind, so the
  // later listing of the folder stays exact.
  bool refusesFiles() const {
    std::ofstream probe(folder_ + "/probe");
    const bool refused = !probe.is_open();
    if (!refused) fs::remove(folder_ + "/probe");
    return refused;
  }

 private:
  std::string folder_;
  bool immutable_ = false;
};

TEST(OutputFolder, ThatRefusesFilesFailsTheRunWithAMessage) {
  TempDir dir;
  fs::create_directory(dir.file("locked"));
  const std::string video = dir.file("locked/clip.avi");
  writeShots(video, 160, 120, {20, 20});
  // The video is already inside: it could not be written once the folder is locked.
  UnwritableFolder locked(dir.file("locked"));
  // Without this check the run would succeed on machines where neither method works, and the test
  // would report a false failure.
  if (!locked.refusesFiles()) GTEST_SKIP() << "this machine cannot make a folder refuse files";
  const ProgramResult run = runProgram({SHOTSCENE_BINARY, video, "-kf_shot", "-kf_scene"});
  EXPECT_EQ(run.exitCode, 255);
  // The scene line is missing, so the run stopped before that analysis was announced.
  EXPECT_EQ(run.output, "Shot segmentation analysis...\nCan not write result files\n");
  // Told before the analysis, by the first result that has nowhere to go.
  EXPECT_EQ(run.errors.rfind(dir.file("locked/clip_shots.txt") + ": ", 0), 0u) << run.errors;
  EXPECT_EQ(imageNames(dir.file("locked")), std::vector<std::string>{"clip.avi"});
}

}  // namespace

namespace {

// Result files and folders of a run, by their name after the base.
const char* const kShotSide[] = {"_shots.txt", "_shots.srt", "_Shot_Keyframes"};
// Must have as many entries as kShotSide. The loop in resultFiles puts pointers to both arrays
// into one list, which compiles only if the array types, and so their lengths, are the same.
const char* const kSceneSide[] = {"_scenes.txt", "_scenes.srt", "_Scene_Keyframes"};

// Every regular file among the results (folder entries too), by its path after the base.
std::map<std::string, std::string> resultFiles(const std::string& base) {
  std::map<std::string, std::string> files;
  for (const auto* side : {&kShotSide, &kSceneSide}) {
    for (const char* result : *side) {
      const std::string path = base + result;
      // Looks at the entry itself and not at what a link leads to. A link in the place of a result
      // is neither folder nor regular file, so it is left out and the comparison with a full set
      // fails.
      if (fs::is_directory(fs::symlink_status(path))) {
        for (const auto& entry : fs::directory_iterator(path)) {
          // The inner parentheses build a string first; adding two plain character pointers would
          // not compile. A key looks like "_Shot_Keyframes/shot1_1.jpg".
          if (entry.is_regular_file()) files[result + ("/" + entry.path().filename().string())] = readFile(entry.path());
        }
      } else if (fs::is_regular_file(fs::symlink_status(path))) {
        files[result] = readFile(path);
      }
    }
  }
  return files;
}

// What a killed run may leave beside the earlier results: its temporaries, never a result's name.
std::map<std::string, std::string> withoutTemporaries(std::map<std::string, std::string> state) {
  for (auto entry = state.begin(); entry != state.end();) {
    // Judges the last part of the path, so temporaries inside the keyframe folders are dropped
    // too. Erasing invalidates the iterator, hence the loop continues from the one that erase
    // returns.
    entry = isTemporaryResultName(fs::path(entry->first).filename().string()) ? state.erase(entry) : std::next(entry);
  }
  return state;
}

// Four shots, so that several images of each kind are written: the clip and
// what an undisturbed run of it writes, made once for every case.
const std::string& cleanRunFolder() {
  static const std::string folder =
      madeOnce("a clean run of the four-shot clip by " + programFingerprint(SHOTSCENE_BINARY),
               [](const std::string& made) {
                 writeShots(made + "/clip.avi", 320, 240, {25, 25, 25, 25});
                 EXPECT_EQ(runShotscene({made + "/clip.avi", "-kf_shot", "-kf_scene"}).output, kCompleted);
               });
  return folder;
}

// The same bytes that the reference run read, so the results can be compared byte for byte. The
// destination must not exist yet, as copy_file would fail.
void writeClip(const std::string& path) { fs::copy_file(cleanRunFolder() + "/clip.avi", path); }

// Read once per process. An empty map means the clean run left no results, so a test that compares
// with it should first assert that it is not empty.
const std::map<std::string, std::string>& referenceResults() {
  static const std::map<std::string, std::string> files = resultFiles(cleanRunFolder() + "/clip");
  return files;
}

// The results an earlier run left beside the clip (of another cut: three
// shots), which a run that fails or is killed must leave whole.
void placeEarlierSet(const std::string& base) {
  // Three shots over 100 frames, while the clip to be analysed has four over the same length. The
  // two sets differ in their tables and image names, so a mix of old and new files cannot pass for
  // either.
  static const std::map<std::string, std::string> earlier = [] {
    const std::string folder =
        madeOnce("a clean run of the three-shot clip by " + programFingerprint(SHOTSCENE_BINARY),
                 [](const std::string& made) {
                   writeShots(made + "/clip.avi", 320, 240, {30, 40, 30});
                   EXPECT_EQ(runShotscene({made + "/clip.avi", "-kf_shot", "-kf_scene"}).output, kCompleted);
                 });
    return resultFiles(folder + "/clip");
  }();
  // Stops here if the earlier run gave nothing; otherwise the tests would compare an empty set
  // with itself and prove little.
  ASSERT_FALSE(earlier.empty());
  for (const auto& entry : earlier) {
    const std::string path = base + entry.first;
    // Creates the keyframe folders when their first image comes up; for the tables the parent is
    // already there.
    fs::create_directories(fs::path(path).parent_path());
    writeText(path, entry.second);
  }
}

// Ways to stand in the way of one result, as root too.
using Obstacle = std::function<void(const std::string& path)>;

// A file cannot be opened for writing or renamed onto a folder, whoever runs the program. That is
// why this works for root, where permission bits would not.
void folderInItsPlace(const std::string& path) {
  fs::remove_all(path);
  fs::create_directories(path);
}

// The mirror case: a regular file where a folder is needed, so nothing can be created below that
// path.
void fileInItsPlace(const std::string& path) {
  fs::remove_all(path);
  writeText(path, "not a folder\n");
}

// The output tells when the obstacle is noticed: tables, timelines and folders before the scene
// analysis, a single image only when results are placed.
struct UnwritableCase {
  const char* what;
  const char* result;  // after the base, "<folder>/<image>" for one image
  Obstacle obstacle;
  const char* output;  // standard output of the run
  const char* reason;  // after the result's path on standard error
};

// Expected when a result's place is refused before the scene analysis is announced; the next
// constant has the scene line too, for refusals that come after it.
constexpr const char* kRefusedAtOnce = "Shot segmentation analysis...\nCan not write result files\n";
constexpr const char* kRefusedWhenPlacing =
    "Shot segmentation analysis...\nScene segmentation analysis...\nCan not write result files\n";

const std::vector<UnwritableCase>& unwritableCases() {
  static const std::vector<UnwritableCase> cases{
      {"shot table replaced by a folder", "_shots.txt", folderInItsPlace, kRefusedAtOnce, "Is a directory"},
      {"shot timeline replaced by a folder", "_shots.srt", folderInItsPlace, kRefusedAtOnce, "Is a directory"},
      {"scene table replaced by a folder", "_scenes.txt", folderInItsPlace, kRefusedAtOnce, "Is a directory"},
      {"scene timeline replaced by a folder", "_scenes.srt", folderInItsPlace, kRefusedAtOnce, "Is a directory"},
      {"shot keyframe folder replaced by a file", "_Shot_Keyframes", fileInItsPlace, kRefusedAtOnce,
       "Not a directory"},
      {"scene keyframe folder replaced by a file", "_Scene_Keyframes", fileInItsPlace, kRefusedAtOnce,
       "Not a directory"},
      {"shot keyframe image replaced by a folder", "_Shot_Keyframes/shot3_2.jpg", folderInItsPlace,
       kRefusedWhenPlacing, "Is a directory"},
      {"scene keyframe image replaced by a folder", "_Scene_Keyframes/scene1_2.jpg", folderInItsPlace,
       kRefusedWhenPlacing, "Is a directory"},
  };
  return cases;
}

// GoogleTest finds this overload through the type's namespace, so it has to stay beside the type.
// Failures then show the case's words and not the raw bytes of the struct.
void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.what; }

class UnwritableResult : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableResult, LeavesTheEarlierResultsWholeAndNamesTheFile) {
  const UnwritableCase& c = GetParam();
  TempDir dir;
  placeEarlierSet(dir.file("clip"));
  // Comes after the earlier set is placed, because the obstacle replaces one of its results. In
  // the other order the set would be written onto the obstacle.
  c.obstacle(dir.file("clip") + c.result);
  writeClip(dir.file("clip.avi"));
  // Includes the obstacle itself, so the final comparison also shows that the run did not remove
  // it to make room.
  const std::map<std::string, std::string> before = folderState(dir.path());

  const ProgramResult run = runProgram({SHOTSCENE_BINARY, dir.file("clip.avi"), "-kf_shot", "-kf_scene"});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, c.output);
  // The whole of standard error is compared: one line with the path of the obstructed result, not
  // of a temporary or of another result.
  EXPECT_EQ(run.errors, dir.file("clip") + c.result + ": " + c.reason + "\n");
  EXPECT_TRUE(folderState(dir.path()) == before) << "the folder is as it was, temporaries gone";
}

INSTANTIATE_TEST_SUITE_P(Results, UnwritableResult, ::testing::ValuesIn(unwritableCases()), CaseName());

// Imitates a full disk with a limit on file size, so that writing fails partway through a file.
// The limit leaves room for the printed lines: the longer refusal text has 88 bytes, the smallest
// limit in the table is 100.
struct FullDiskCase {
  const char* what;
  long fileSizeLimit;  // bytes: above what the run prints, below the first result that fails
  std::vector<std::string> switches;
  const char* output;
  const char* failedResult;  // after the base; an image folder: any image in it
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// Eight shots: a table of 133 bytes, more than either line the run prints.
void writeEightShots(const std::string& path) {
  static const std::string eightShots = madeOnce("eight shots of seeds 1 to 8", [](const std::string& folder) {
    writeLosslessVideo(folder + "/clip.avi",
                       shotFrames(320, 240, {20, 20, 20, 20, 20, 20, 20, 20}, {1, 2, 3, 4, 5, 6, 7, 8}), 25);
  }) + "/clip.avi";
  fs::copy_file(eightShots, path);
}

TEST_P(FullDisk, LeavesTheEarlierResultsWholeAndNamesTheFile) {
  const FullDiskCase& c = GetParam();
  TempDir dir;
  placeEarlierSet(dir.file("clip"));
  writeEightShots(dir.file("clip.avi"));
  const std::map<std::string, std::string> before = folderState(dir.path());

  std::vector<std::string> argv{SHOTSCENE_BINARY, dir.file("clip.avi")};
  argv.insert(argv.end(), c.switches.begin(), c.switches.end());
  const ProgramResult run = runProgramWithFileSizeLimit(c.fileSizeLimit, argv);
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, c.output);
  const std::string failed = dir.file("clip") + c.failedResult;
  EXPECT_EQ(run.errors.rfind(failed, 0), 0u) << run.errors;
  EXPECT_NE(run.errors.find(": File too large\n"), std::string::npos) << run.errors;
  EXPECT_TRUE(folderState(dir.path()) == before) << "the folder is as it was, temporaries gone";
}

// At 100 bytes the shot table of 133 is the first to fail. At 2048 the text results fit and an
// image does not. Each image case turns on one switch, so the failure can come only from that
// folder.
INSTANTIATE_TEST_SUITE_P(
    Writes, FullDisk,
    ::testing::Values(FullDiskCase{"the shot table", 100, {}, kRefusedAtOnce, "_shots.txt"},
                      FullDiskCase{"a shot keyframe image", 2048, {"-kf_shot"}, kRefusedWhenPlacing,
                                   "_Shot_Keyframes/shot"},
                      FullDiskCase{"a scene keyframe image", 2048, {"-kf_scene"}, kRefusedWhenPlacing,
                                   "_Scene_Keyframes/scene"}),
    CaseName());

struct EndedRunCase {
  const char* what;
  // The run's command line around "{argv}" (the program, the clip and both switches).
  std::vector<std::string> around;
  int exitCode;
  const char* errors;  // "{base}" stands for the clip's base path
};

class EndedRun : public ::testing::TestWithParam<EndedRunCase> {};

// A run ended by a signal or by a write that fails (its standard output or a
// result) says so in one line, or ends by the signal, and leaves the folder
// as it was: no temporaries and no keyframe folder of its own making.
TEST_P(EndedRun, LeavesTheFolderAsItWas) {
  const EndedRunCase& c = GetParam();
  TempDir dir;
  writeEightShots(dir.file("clip.avi"));
  const std::vector<std::string> before = everythingUnder(dir.path());
  std::vector<std::string> argv;
  for (const std::string& part : c.around) {
    if (part == "{shotscene}") {
      argv.insert(argv.end(), {SHOTSCENE_BINARY, dir.file("clip.avi"), "-kf_shot", "-kf_scene"});
    } else if (part == "{hooked}") {
      argv.insert(argv.end(), {HOOKED_RUN_BINARY, dir.file("clip.avi"), "-kf_shot", "-kf_scene"});
    } else {
      argv.push_back(part);
    }
  }
  const ProgramResult run = runProgram(argv);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
  std::string errors = c.errors;
  errors.replace(0, errors.find("{base}") == 0 ? 6 : 0, errors.find("{base}") == 0 ? dir.file("clip") : "");
  EXPECT_EQ(run.errors, errors);
  EXPECT_EQ(everythingUnder(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndedRun,
    ::testing::Values(
        EndedRunCase{"interrupted while the images are read", {"{hooked}", "--at", "images-ahead", "signal", "INT"},
                     128 + SIGINT, ""},
        EndedRunCase{"terminated with the tables written aside", {"{hooked}", "--at", "scenes-found", "signal", "TERM"},
                     128 + SIGTERM, ""},
        EndedRunCase{"hung up once the shots are found", {"{hooked}", "--at", "shots-found", "signal", "HUP"},
                     128 + SIGHUP, ""},
        EndedRunCase{"standard output a pipe closed after its first line",
                     {"bash", "-c", "\"$@\" | head -1 > /dev/null; exit ${PIPESTATUS[0]}", "bash", "{shotscene}"}, 255,
                     "standard output: Broken pipe\n"},
        EndedRunCase{"standard output a full disk", {"sh", "-c", "exec \"$@\" > /dev/full", "sh", "{shotscene}"}, 255,
                     "standard output: No space left on device\n"},
        EndedRunCase{"standard output closed", {"sh", "-c", "exec \"$@\" >&-", "sh", "{shotscene}"}, 255,
                     "standard output: Bad file descriptor\n"},
        // The limit's signal is not ignored here: the run must not die of it.
        EndedRunCase{"a file size limit below the shot table", {"prlimit", "--fsize=100", "{shotscene}"}, 255,
                     "{base}_shots.txt: File too large\n"}),
    CaseName());

struct ShownNameCase {
  const char* what;
  const char* name;   // of a video that is not there
  const char* shown;  // as standard error shows it
};

class NameOnStandardError : public ::testing::TestWithParam<ShownNameCase> {};

// A name's control characters would act on a terminal: every program shows
// each as '?' in its failure line, as in the run's last line.
TEST_P(NameOnStandardError, IsShownEscapedByEveryProgram) {
  const ShownNameCase& c = GetParam();
  TempDir dir;
  const std::string video = dir.file(c.name);
  const std::string shown = dir.file(c.shown);
  const ProgramResult analysed = runProgram({SHOTSCENE_BINARY, video});
  EXPECT_EQ(analysed.errors, shown + ": No such file or directory\n");
  const ProgramResult reported = runProgram({SHOTSCENE_REPORT_BINARY, video});
  EXPECT_EQ(reported.errors, shown + ": No such file or directory\n");
  const ProgramResult exported = runProgram({exportBinary(), video, "csv"});
  EXPECT_EQ(exported.errors, shown + ": No such file or directory\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameOnStandardError,
    ::testing::Values(ShownNameCase{"a line end", "new\nline.mp4", "new?line.mp4"},
                      ShownNameCase{"a tab and a carriage return", "a\tb\rc.mp4", "a?b?c.mp4"},
                      ShownNameCase{"a terminal's escape sequence", "red\x1b[31m.mp4", "red?[31m.mp4"},
                      ShownNameCase{"a C1 control", "csi\xc2\x9b""2J.mp4", "csi?2J.mp4"}),
    CaseName());

TEST(OutputNames, TooLongForTheFolderAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  // 240 bytes and "_Scene_Keyframes" pass the 255 a file name may have.
  const std::string base = dir.file(std::string(240, 'n'));
  // The shot folder's suffix has 15 bytes and just fits: 240 + 15 = 255. The scene folder's has 16
  // and gives 256, which is why the error names that one and why both switches are needed here.
  writeShots(base + ".avi", 160, 120, {20, 20});
  const std::map<std::string, std::string> before = folderState(dir.path());
  const ProgramResult run = runProgram({SHOTSCENE_BINARY, base + ".avi", "-kf_shot", "-kf_scene"});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, kRefusedAtOnce);
  EXPECT_EQ(run.errors, base + "_Scene_Keyframes: File name too long\n");
  EXPECT_TRUE(folderState(dir.path()) == before);
}

struct LinkCase {
  const char* what;
  const char* result;  // after the base
  bool targetExists;   // false: a link to a file that is not there
};

class PlantedLink : public ::testing::TestWithParam<LinkCase> {};

// The target lies in a second temporary folder, so writes through the link and writes beside the
// video are told apart by two separate comparisons.
TEST_P(PlantedLink, IsRefusedAndItsTargetLeftAlone) {
  const LinkCase& c = GetParam();
  TempDir dir;
  TempDir outside;
  // The kind of target follows from the result's name: both folder results contain "Keyframes",
  // the tables and timelines do not.
  const bool folder = std::string(c.result).find("Keyframes") != std::string::npos;
  const std::string target = outside.file(folder ? "their_folder" : "their_file");
  if (c.targetExists && folder) {
    fs::create_directory(target);
    // Uses names that a run would write itself. Had the link been followed, these images would be
    // replaced and the comparison outside would show it.
    writeText(target + "/shot1_1.jpg", "their image\n");
    writeText(target + "/scene1_1.jpg", "their image\n");
  } else if (c.targetExists) {
    writeText(target, "their text\n");
  }
  writeClip(dir.file("clip.avi"));
  // A link can be made to a path that does not exist. Writing through such a link would create the
  // target, which the outside comparison would show as a new file.
  fs::create_symlink(target, dir.file("clip") + c.result);
  const std::map<std::string, std::string> before = folderState(dir.path());
  const std::map<std::string, std::string> outsideBefore = folderState(outside.path());

  const ProgramResult run = runProgram({SHOTSCENE_BINARY, dir.file("clip.avi"), "-kf_shot", "-kf_scene"});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, kRefusedAtOnce);
  EXPECT_EQ(run.errors, dir.file("clip") + c.result + ": a symbolic link, not followed\n");
  EXPECT_TRUE(folderState(dir.path()) == before) << "nothing is written beside the video";
  EXPECT_TRUE(folderState(outside.path()) == outsideBefore) << "nothing is written where the link leads";
}

INSTANTIATE_TEST_SUITE_P(Results, PlantedLink,
                         ::testing::Values(LinkCase{"at the shot table", "_shots.txt", true},
                                           LinkCase{"at the shot table to no file", "_shots.txt", false},
                                           LinkCase{"at the shot timeline", "_shots.srt", true},
                                           LinkCase{"at the scene table", "_scenes.txt", true},
                                           LinkCase{"at the scene timeline", "_scenes.srt", true},
                                           LinkCase{"at the shot keyframe folder", "_Shot_Keyframes", true},
                                           LinkCase{"at the scene keyframe folder", "_Scene_Keyframes", true},
                                           LinkCase{"at the scene keyframe folder to no folder",
                                                    "_Scene_Keyframes", false}),
                         CaseName());

// What a disturbed run leaves beside the video.
enum class Left {
  earlierSet,       // the earlier results as they were; a killed run's temporaries beside them
  noShotTable,      // killed while the set was put in place: no set looks complete
  newSet,           // the results of an undisturbed run
};

// The action is a command for the hook with its arguments. Placeholders are needed because the
// table is built before the folders of a test exist.
struct DisturbedCase {
  const char* what;
  const char* point;   // where the hook acts (hooked_run's names)
  std::vector<std::string> action;  // "{base}", "{other}" and "{outside}" stand for paths of the case
  int exitCode;
  const char* output;  // nullptr: whatever was printed before the kill
  const char* reason;  // after the video's path on standard error; nullptr: nothing on it
  Left left;
};

// 137, the shell's way of reporting an end by signal 9, which a process cannot catch. No cleanup
// code runs, so temporaries may remain after such an end.
constexpr int kKilled = 128 + 9;
constexpr const char* kVideoChanged =
    "Shot segmentation analysis...\nScene segmentation analysis...\nCan not load video file\n";

const std::vector<DisturbedCase>& disturbedCases() {
  static const std::vector<DisturbedCase> cases{
      {"killed once the shots are found", "shots-found", {"kill"}, kKilled, nullptr, nullptr, Left::earlierSet},
      {"killed with the tables written aside", "scenes-found", {"kill"}, kKilled, nullptr, nullptr,
       Left::earlierSet},
      {"killed with the images written aside", "images-written", {"kill"}, kKilled, nullptr, nullptr,
       Left::earlierSet},
      {"killed just before the set is placed", "before-placing", {"kill"}, kKilled, nullptr, nullptr,
       Left::earlierSet},
      {"killed after the first result is placed", "placed-1", {"kill"}, kKilled, nullptr, nullptr,
       Left::noShotTable},
      {"killed once every result but the shot table is placed", "placed-{last-but-one}", {"kill"}, kKilled,
       nullptr, nullptr, Left::noShotTable},
      {"killed once the whole set is placed", "set-placed", {"kill"}, kKilled, nullptr, nullptr, Left::newSet},
      {"video replaced once the shots are found", "shots-found", {"replace-video", "{other}"}, 255,
       "Shot segmentation analysis...\nCan not load video file\n", "changed during the run", Left::earlierSet},
      {"video replaced before the images are read", "images-ahead", {"replace-video", "{other}"}, 255,
       kVideoChanged, "changed during the run", Left::earlierSet},
      {"video rewritten in its own file before the images are read", "images-ahead",
       {"rewrite-video", "{other}"}, 255, kVideoChanged, "changed during the run", Left::earlierSet},
      // Only the inode's change time tells this one: no user can set it back.
      {"video rewritten in place with its size and time put back before the images are read", "images-ahead",
       {"rewrite-video-keeping-time", "{other}"}, 255, kVideoChanged, "changed during the run", Left::earlierSet},
      {"video cut short with its size and time kept before the images are read", "images-ahead",
       {"cut-video", "20000"}, 255, kVideoChanged, "changed during the run", Left::earlierSet},
      {"a link planted at the shot table while the run writes", "scenes-found",
       {"link", "{base}_shots.txt", "{outside}/their_file"}, 0, kCompleted, nullptr, Left::newSet},
      {"a link planted at a keyframe image while the run writes", "scenes-found",
       {"link", "{base}_Shot_Keyframes/shot1_1.jpg", "{outside}/their_file"}, 0, kCompleted, nullptr,
       Left::newSet},
  };
  return cases;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Continues behind the inserted text, so a replacement that contains the searched text is not
  // replaced again and the loop ends.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void PrintTo(const DisturbedCase& c, std::ostream* os) { *os << c.what; }

class DisturbedRun : public ::testing::TestWithParam<DisturbedCase> {};

TEST_P(DisturbedRun, LeavesTheEarlierSetOrTheNewOneNeverAMixThatLooksComplete) {
  const DisturbedCase& c = GetParam();
  const std::map<std::string, std::string>& reference = referenceResults();
  // The size of this map is used below to find the last point but one; with an empty map the
  // subtraction would wrap around to a huge number.
  ASSERT_FALSE(reference.empty());
  TempDir dir;
  TempDir outside;
  writeText(outside.file("their_file"), "their text\n");
  const std::string base = dir.file("clip");
  placeEarlierSet(base);
  writeClip(dir.file("clip.avi"));
  // Another video, kept out of the results' way until the hook needs it.
  static const std::string otherVideo = madeOnce("another two-shot video", [](const std::string& made) {
    writeShots(made + "/other.avi", 320, 240, {50, 50});
  }) + "/other.avi";
  fs::copy_file(otherVideo, outside.file("other.avi"));
  // Everything beside the video, which the hook may change.
  const auto besideTheVideo = [&] {
    std::map<std::string, std::string> state = folderState(dir.path());
    // The video is left out because several actions replace, rewrite or cut it; what counts here
    // is the state of the results around it.
    state.erase("clip.avi");
    return state;
  };
  const std::map<std::string, std::string> earlier = besideTheVideo();

  // With N files in the reference set, "placed-{last-but-one}" becomes "placed-" and N - 1:
  // everything but the final file is in place. The number follows the reference, so a change in
  // the number of images needs no edit here.
  std::vector<std::string> argv{HOOKED_RUN_BINARY, dir.file("clip.avi"), "-kf_shot", "-kf_scene", "--at",
                                replaced(c.point, "{last-but-one}", std::to_string(reference.size() - 1))};
  for (const std::string& part : c.action) {
    argv.push_back(replaced(replaced(replaced(part, "{base}", base), "{other}", outside.file("other.avi")),
                            "{outside}", outside.path()));
  }
  const ProgramResult run = runProgram(argv);
  EXPECT_EQ(run.exitCode, c.exitCode);
  // A killed process may lose text it had not yet flushed, so those rows leave the output open.
  if (c.output != nullptr) {
    EXPECT_EQ(run.output, c.output);
  }
  // Holds for kills as well: a run killed after the whole set is placed has its results complete
  // but must not have announced them.
  EXPECT_EQ(run.output.find("Completed!") != std::string::npos, c.exitCode == 0) << run.output;
  if (c.reason != nullptr) {
    EXPECT_EQ(run.errors, dir.file("clip.avi") + ": " + c.reason + "\n");
  } else if (c.exitCode != 255) {
    EXPECT_EQ(run.errors, "") << "standard error says nothing but a failure";
  }
  EXPECT_EQ(readFile(outside.file("their_file")), "their text\n") << "a planted link is never written through";

  switch (c.left) {
    case Left::earlierSet:
      EXPECT_TRUE(withoutTemporaries(besideTheVideo()) == earlier) << "the earlier results stay whole";
      // A kill leaves no chance to tidy up, a refusal does. Failing runs are therefore compared a
      // second time with temporaries counted.
      if (c.exitCode != kKilled) {
        EXPECT_TRUE(besideTheVideo() == earlier) << "a run that fails removes its temporaries";
      }
      break;
    case Left::noShotTable:
      // Looks at the name itself, so even a link that leads nowhere would count as a shot table
      // that is present.
      EXPECT_FALSE(fs::exists(fs::symlink_status(base + "_shots.txt")));
      break;
    case Left::newSet:
      // Compares contents with the undisturbed run. The next check adds that the table is a real
      // file: a link planted there during the run has to be replaced, not written through.
      EXPECT_TRUE(resultFiles(base) == reference) << "the results of an undisturbed run";
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(base + "_shots.txt")));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Points, DisturbedRun, ::testing::ValuesIn(disturbedCases()), CaseName());

// Two runs with one base path (clip.avi and clip.mkv in one folder), the
// second placing its set while the first is half-way through placing its
// own: the second waits for the first, then places its set. Both complete;
// the folder holds one run's set whole, never a mix that looks complete.
TEST(PlacingResults, TwoRunsOfOneBasePathPlaceTheirSetsOneAfterTheOther) {
  const std::map<std::string, std::string>& first = referenceResults();
  static const std::map<std::string, std::string> second = [] {
    const std::string folder =
        madeOnce("a clean run of the two-shot clip by " + programFingerprint(SHOTSCENE_BINARY),
                 [](const std::string& made) {
                   writeShots(made + "/clip.avi", 320, 240, {50, 50});
                   EXPECT_EQ(runShotscene({made + "/clip.avi", "-kf_shot", "-kf_scene"}).output, kCompleted);
                 });
    return resultFiles(folder + "/clip");
  }();
  ASSERT_FALSE(first.empty());
  ASSERT_NE(first, second);
  TempDir dir;
  TempDir signals;
  writeClip(dir.file("clip.avi"));
  writeShots(dir.file("clip.mkv"), 320, 240, {50, 50});
  const std::string paused = signals.file("first is half-way");
  const std::string waiting = signals.file("second waits");
  // The first stops after its first rename until the second waits (or has ended).
  StartedProgram firstRun({HOOKED_RUN_BINARY, dir.file("clip.avi"), "-kf_shot", "-kf_scene", "--at", "placed-1",
                           "touch-and-wait", paused, waiting},
                          signals.path());
  for (int waited = 0; waited < 6000 && !fs::exists(paused); ++waited) usleep(10000);
  ASSERT_TRUE(fs::exists(paused)) << "the first run never began placing";
  StartedProgram secondRun({HOOKED_RUN_BINARY, dir.file("clip.mkv"), "-kf_shot", "-kf_scene", "--at", "placing-waits",
                            "touch", waiting},
                           signals.path());
  const ProgramResult secondEnded = [&] {
    // Without the lock the second runs to its end at once; the first is let go then.
    for (int waited = 0; waited < 6000 && !fs::exists(waiting); ++waited) {
      siginfo_t ended{};
      if (waitid(P_PID, static_cast<id_t>(secondRun.pid()), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          ended.si_pid != 0) {
        break;
      }
      usleep(10000);
    }
    writeText(waiting, "");
    return secondRun.wait();
  }();
  const ProgramResult firstEnded = firstRun.wait();
  EXPECT_EQ(firstEnded.exitCode, 0) << firstEnded.errors;
  EXPECT_EQ(firstEnded.output, kCompleted);
  EXPECT_EQ(secondEnded.exitCode, 0) << secondEnded.errors;
  EXPECT_EQ(secondEnded.output, kCompleted);
  const std::map<std::string, std::string> left = resultFiles(dir.file("clip"));
  EXPECT_TRUE(left == second) << "the second run's set, placed after the first's";
  std::vector<std::string> entries = folderEntries(dir.path());
  EXPECT_EQ(entries, (std::vector<std::string>{"clip.avi", "clip.mkv", "clip_Scene_Keyframes", "clip_Shot_Keyframes",
                                               "clip_scenes.srt", "clip_scenes.txt", "clip_shots.srt",
                                               "clip_shots.txt"}))
      << "no lock or temporary left";
}

TEST(PlacingResults, InAFolderThatRefusesRenamesLeavesTheEarlierResultsWhole) {
  TempDir dir;
  const std::string base = dir.file("clip");
  placeEarlierSet(base);
  writeClip(dir.file("clip.avi"));
  const std::map<std::string, std::string> earlier = folderState(dir.path());
  // From the moment the set is to be placed, the folder takes new names but lets none go.
  const ProgramResult run = runProgram(
      {HOOKED_RUN_BINARY, dir.file("clip.avi"), "-kf_shot", "-kf_scene", "--at", "before-placing", "append-only",
       dir.path()});
  // If the folder could not be made append-only, the run meets no obstacle and ends with 0. The
  // exit code thus tells whether the test applies on this machine.
  const bool appendOnly = run.exitCode != 0;
  // Has to come before the skip and the checks, whatever the outcome: while the flag is set, the
  // temporary folder cannot be emptied.
  runCommand("chattr -a " + shellQuote(dir.path()));
  if (!appendOnly) GTEST_SKIP() << "this machine cannot make a folder append-only";
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, kRefusedWhenPlacing);
  // The first result to be moved is the old shot table, so its path is named, and no other result
  // has been touched by then.
  EXPECT_EQ(run.errors, base + "_shots.txt: Operation not permitted\n");
  // Temporaries are tolerated although the run was not killed, because the folder does not let it
  // delete them.
  EXPECT_TRUE(withoutTemporaries(folderState(dir.path())) == earlier);
}

}  // namespace
