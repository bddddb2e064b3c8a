// Which files a folder search of the batch takes: every file the demuxers
// read as a video, by its suffix or, where the suffix does not say, by a
// probe; never a result folder of shotscene's; and the rest counted in the
// table's last lines and, with --list-skipped, named with why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/batch_runs.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Found {
  const char* name;    // under the archive
  const char* source;  // what it holds: "video", "theora", "vorbis", "picture", "text", "noise", "fifo"
  const char* passedOver;  // why the search passes it over; empty: taken as a video
};

const std::vector<Found> kFolder = {
    {"clip.avi", "video", ""},
    {"theora.ogg", "theora", ""},
    {"footage.dat", "video", ""},
    {"sound.ogg", "vorbis", "no video stream"},
    {"still.bin", "picture", "a still picture"},
    {"noise.unknown", "noise", "not media (Invalid data found when processing input)"},
    {"notes.txt", "text", "not a video by its name"},
    {"pipe.xyz", "fifo", "not a regular file"},
    {"clip_shots.txt", "text", "not a video by its name"},
    {"clip_Shots/shot1.avi", "video", ""},
    {"clip_Shot_Keyframes/shot1_1.jpg", "picture", ""},
    {"clip_Scenes/scene1.avi", "video", ""},
};

// The folders a search never enters, with the same reason.
const std::vector<const char*> kResultFolders = {"clip_Shots", "clip_Shot_Keyframes", "clip_Scenes"};

std::string sourceFile(const std::string& source) {
  if (source == "video") return tinyClip();
  if (source == "theora") {
    return ffmpegMadeOnce("-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v libtheora", "video.ogg");
  }
  if (source == "vorbis") return ffmpegMadeOnce("-f lavfi -i sine=duration=1 -c:a libvorbis", "sound.ogg");
  return ffmpegMadeOnce("-f lavfi -i testsrc=size=64x48 -frames:v 1", "still.jpg");
}

void writeFolder(const std::string& archive) {
  for (const Found& file : kFolder) {
    const std::string path = archive + "/" + file.name;
    fs::create_directories(fs::path(path).parent_path());
    const std::string source = file.source;
    if (source == "text") {
      writeText(path, "notes\n");
    } else if (source == "noise") {
      writeText(path, std::string(4096, '\x5a'));
    } else if (source == "fifo") {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);  // opened, it would wait for a writer for ever
    } else {
      placeCopy(sourceFile(source), path);
    }
  }
}

bool inResultFolder(const std::string& name) {
  for (const char* folder : kResultFolders) {
    if (name.rfind(std::string(folder) + "/", 0) == 0) return true;
  }
  return false;
}

TEST(FolderSearch, TakesEveryVideoTheDemuxersReadAndNamesWhatItPassesOver) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  writeFolder(archive);
  const ProgramResult run = runProgram(
      timed(batchCommand({"--list-skipped", "--table", dir.file("t.tsv"), archive})), dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  const auto rows = tableByVideo(dir.file("t.tsv"));
  std::size_t taken = 0;
  std::size_t passedOver = 0;
  for (const Found& file : kFolder) {
    const std::string path = archive + "/" + file.name;
    SCOPED_TRACE(file.name);
    if (inResultFolder(file.name)) {
      EXPECT_EQ(rows.count(path), 0u) << "nothing in a result folder is taken";
    } else if (std::string(file.passedOver).empty()) {
      ++taken;
      ASSERT_EQ(rows.count(path), 1u) << readFile(dir.file("t.tsv"));
      EXPECT_EQ(rows.at(path)[1], "0");
    } else {
      ++passedOver;
      EXPECT_EQ(rows.count(path), 0u);
      EXPECT_NE(run.output.find("\n  " + path + ": " + file.passedOver + "\n"), std::string::npos) << run.output;
    }
  }
  for (const char* folder : kResultFolders) {
    ++passedOver;
    EXPECT_NE(run.output.find("\n  " + archive + "/" + folder + ": a result folder of shotscene\n"),
              std::string::npos)
        << run.output;
  }
  EXPECT_EQ(rows.size(), taken);
  const std::string counted = "\nPassed over: " + std::to_string(passedOver) + " (";
  ASSERT_NE(run.output.find(counted), std::string::npos) << run.output;
  const std::string line = run.output.substr(run.output.find(counted) + 1);
  for (const char* group : {"a result folder of shotscene: 3", "not a video by its name: 2", "no video stream: 1",
                            "a still picture: 1", "not a regular file: 1",
                            "not media (Invalid data found when processing input): 1"}) {
    EXPECT_NE(line.substr(0, line.find('\n')).find(group), std::string::npos) << group << " in " << line;
  }
  EXPECT_TRUE(fileExists(archive + "/theora_scenes.txt")) << "the Theora video is analysed";

  // Without the switch the count alone, and where to learn more.
  const ProgramResult counts = runProgram(timed(batchCommand({"--table", dir.file("u.tsv"), archive})), dir.path());
  EXPECT_NE(counts.output.find("\nPassed over: "), std::string::npos) << counts.output;
  EXPECT_NE(counts.output.find("; --list-skipped names them\n"), std::string::npos) << counts.output;
  EXPECT_EQ(counts.output.find("\n  " + archive + "/notes.txt"), std::string::npos) << counts.output;
}

TEST(FolderSearch, AFolderWithNoVideoSaysWhatItPassedOver) {
  TempDir dir;
  placeCopy(sourceFile("vorbis"), dir.file("archive/sound.ogg"));
  writeText(dir.file("archive/notes.txt"), "notes\n");
  const ProgramResult run = runProgram(timed(batchCommand({dir.file("archive")})), dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find("Passed over: 2 (no video stream: 1; not a video by its name: 1)"), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("no video found"), std::string::npos) << run.errors;
}

}  // namespace
