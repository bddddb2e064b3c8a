/*
 * Runs the built program as a child process and checks its command line from outside: exit code,
 * printed text and the files beside the video. Wrong arguments give the usage text and an unusable
 * video gives the load message, both with exit code 255 and no results. Valid switches give exit
 * code 0 and the shot files, with the keyframe folder present just when it was asked for. Each
 * test makes its own temporary folder, so whatever is found there comes from its one run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The usage line names the program by the path it was started with, so the expected text is built
// from SHOTSCENE_BINARY and not from a fixed name.
std::string usageText() {
  return std::string(" Example of execution:\n") + SHOTSCENE_BINARY + " [VideoFile] (-kf_shot) (-kf_scene)\n\n";
}

struct UsageCase {
  const char* what;
  std::vector<std::string> arguments;  // "VIDEO" stands for a real video path
};

class RunControlUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(RunControlUsage, PrintsUsageAndFails) {
  TempDir dir;
  const std::string video = dir.file("clip.avi");
  // The video is a real, readable one of three frames, so that a failure comes from the arguments
  // and not from the input.
  writeLosslessVideo(video, shotFrames(64, 48, {3}, {1}), 25);
  std::vector<std::string> arguments = GetParam().arguments;
  // The path exists only once the temporary folder is made, while the cases are built earlier, so
  // the placeholder is filled in here. The loop variable is a reference because it changes the
  // list in place.
  for (std::string& argument : arguments) {
    if (argument == "VIDEO") argument = video;
  }
  const RunResult run = runShotscene(arguments);
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, usageText());
  // No shot table shows that the arguments are refused before any analysis writes results.
  EXPECT_FALSE(fileExists(dir.file("clip_shots.txt")));
}

// Each case breaks one rule of the form. In the case with four arguments every switch is valid, so
// the count alone is wrong; the last two cases show that a valid switch does not excuse an invalid
// one, whichever comes first.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RunControlUsage,
    ::testing::Values(UsageCase{"no argument", {}},
                      UsageCase{"more than three arguments", {"VIDEO", "-kf_shot", "-kf_scene", "-kf_shot"}},
                      UsageCase{"switch in capitals", {"VIDEO", "-KF_SHOT"}},
                      UsageCase{"switch without its dash", {"VIDEO", "kf_scene"}},
                      UsageCase{"switch with text appended", {"VIDEO", "-kf_shots"}},
                      UsageCase{"switch given before the path", {"-kf_shot", "VIDEO"}},
                      UsageCase{"invalid first switch before a valid one", {"VIDEO", "-x", "-kf_shot"}},
                      UsageCase{"valid first switch before an invalid one", {"VIDEO", "-kf_scene", "-x"}}),
    CaseName());

struct UnusableCase {
  const char* what;
  const char* fileName;
  const char* content;  // nullptr: do not create; "DIR": a folder
};

class RunControlUnusableVideo : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(RunControlUnusableVideo, SaysItCannotLoadAndWritesNothing) {
  TempDir dir;
  const UnusableCase& c = GetParam();
  const std::string path = dir.file(c.fileName);
  // The null test must come first, since building a std::string from a null pointer is undefined.
  // The marker is compared as text, because comparing the pointers would not compare the
  // characters.
  if (c.content != nullptr && std::string(c.content) == "DIR") {
    std::filesystem::create_directory(path);
  } else if (c.content != nullptr) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the program starts. Empty content still creates the file, with size 0.
    std::ofstream(path, std::ios::binary) << c.content;
  }
  // Both image switches are given, so a keyframe folder made too early would show up in the count
  // below.
  const RunResult run = runShotscene({path, "-kf_shot", "-kf_scene"});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, "Can not load video file\n");
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  // A missing file must stay missing, which gives 0 entries; the other inputs are themselves the
  // one entry.
  EXPECT_EQ(entries, c.content == nullptr ? 0u : 1u) << "nothing but the input is in the folder";
}

INSTANTIATE_TEST_SUITE_P(Inputs, RunControlUnusableVideo,
                         ::testing::Values(UnusableCase{"missing file", "missing.mp4", nullptr},
                                           UnusableCase{"a folder", "folder.mp4", "DIR"},
                                           UnusableCase{"an empty file", "empty.mp4", ""},
                                           UnusableCase{"a text file named as a video", "notes.mp4",
                                                        "this is not a video\n"}),
                         CaseName());

struct SwitchCase {
  const char* what;
  std::vector<std::string> switches;
  // Whether the shot keyframe folder must exist after the run.
  bool shotImages;
};

class RunControlSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(RunControlSwitches, RunsAndSucceeds) {
  TempDir dir;
  const std::string video = dir.file("clip.avi");
  writeLosslessVideo(video, shotFrames(160, 120, {40}, {1}), 25);
  std::vector<std::string> arguments{video};
  for (const std::string& s : GetParam().switches) arguments.push_back(s);
  const RunResult run = runShotscene(arguments);
  EXPECT_EQ(run.exitCode, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // later output is left open.
  EXPECT_EQ(run.output.rfind("Shot segmentation analysis...\n", 0), 0u) << run.output;
  EXPECT_TRUE(fileExists(dir.file("clip_shots.txt")));
  EXPECT_TRUE(fileExists(dir.file("clip_shots.srt")));
  // Comparing the two flags checks both directions: the folder is there when asked for and absent
  // otherwise.
  EXPECT_EQ(fileExists(dir.file("clip_Shot_Keyframes")), GetParam().shotImages);
}

// Repeating a switch or swapping the two is accepted. The scene switch alone must not create the
// shot images.
INSTANTIATE_TEST_SUITE_P(Switches, RunControlSwitches,
                         ::testing::Values(SwitchCase{"path alone", {}, false},
                                           SwitchCase{"shot switch", {"-kf_shot"}, true},
                                           SwitchCase{"shot switch twice", {"-kf_shot", "-kf_shot"}, true},
                                           SwitchCase{"both switches", {"-kf_shot", "-kf_scene"}, true},
                                           SwitchCase{"both switches the other way round",
                                                      {"-kf_scene", "-kf_shot"}, true},
                                           SwitchCase{"scene switch only", {"-kf_scene"}, false}),
                         CaseName());

struct CompanionSwitchCase {
  const char* what;
  const char* argument;
};

class RunControlCompanionSwitches : public ::testing::TestWithParam<CompanionSwitchCase> {};

// The companion programs' --help and --version are a video name here: the
// command line keeps its one form.
TEST_P(RunControlCompanionSwitches, AreTakenAsAVideoName) {
  TempDir dir;
  const RunResult run = runShotscene({GetParam().argument}, dir.path());
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, "Can not load video file\n");
  // The folder handed to the run starts empty and must end empty, so a name that looks like a
  // switch leaves no result files either.
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Arguments, RunControlCompanionSwitches,
                         ::testing::Values(CompanionSwitchCase{"help", "--help"}, CompanionSwitchCase{"h", "-h"},
                                           CompanionSwitchCase{"version", "--version"}),
                         CaseName());

}  // namespace
