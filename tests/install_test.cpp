// cmake --install: the programs in bin/, working from there, and a manual
// page for each in share/man/man1 that tells what the README tells.
// ctest fixture install_prefix
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace {

class Installed : public ::testing::Test {
 protected:
  // The one prefix the install_prefix fixture makes for every installed test; only read here.
  static std::string at(const std::string& relative) { return std::string(SHOTSCENE_TEST_PREFIX) + "/" + relative; }

  // The page as man shows it, at a fixed width; warnings of the formatter fail the test.
  static std::string rendered(const std::string& page) {
    const ProgramResult shown = runProgram({"/usr/bin/env", "MANWIDTH=80", "LC_ALL=C.UTF-8", "/usr/bin/man",
                                            "--warnings=w", "-l", "-Tutf8", at("share/man/man1/" + page)});
    EXPECT_EQ(shown.exitCode, 0) << shown.errors;
    EXPECT_EQ(shown.errors, "") << "formatter warnings for " << page;
    // Bold and underline come as overstrikes (a character, a backspace, the character): plain text only.
    std::string text;
    for (char c : shown.output) {
      if (c == '\b') {
        if (!text.empty()) text.pop_back();
      } else {
        text += c;
      }
    }
    return text;
  }

};

struct ProgramCase {
  const char* what;
  const char* program;
};

class InstalledProgram : public Installed, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(InstalledProgram, IsInBinWithItsPage) {
  const std::string program = at(std::string("bin/") + GetParam().program);
  struct stat info {};
  ASSERT_EQ(stat(program.c_str(), &info), 0) << program;
  EXPECT_TRUE(info.st_mode & S_IXUSR) << program << " is executable";
  const std::string page = rendered(std::string(GetParam().program) + ".1");
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "SEE ALSO"}) {
    EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, InstalledProgram,
                         ::testing::Values(ProgramCase{"the analysis", "shotscene"},
                                           ProgramCase{"the batch", "shotscene-batch"},
                                           ProgramCase{"the report", "shotscene-report"},
                                           ProgramCase{"the exports", "shotscene-export"}),
                         CaseName());

// One version number, set once for the project, on every page's foot.
TEST_P(InstalledProgram, PageCarriesTheProjectsVersion) {
  const std::string name = std::string(GetParam().program) + ".1";
  EXPECT_EQ(readFile(at("share/man/man1/" + name)).find("@PROJECT_VERSION@"), std::string::npos) << name;
  const std::string page = rendered(name);
  // The foot line: "shotscene 1.0.0   <date>   SHOTSCENE(1)".
  const std::string foot = page.substr(page.rfind('\n', page.size() - 2) + 1);
  EXPECT_EQ(foot.rfind(std::string("shotscene ") + SHOTSCENE_VERSION + " ", 0), 0u) << foot;
}

TEST_F(Installed, ReportTellsTheVersionItsPageCarries) {
  const ProgramResult version = runProgram({at("bin/shotscene-report"), "--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, std::string("shotscene-report ") + SHOTSCENE_VERSION + "\n");
  EXPECT_NE(rendered("shotscene-report.1").find(std::string("\nshotscene ") + SHOTSCENE_VERSION + " "),
            std::string::npos) << "the same number at the page's foot";
}

TEST_F(Installed, ShotscenePageShowsEveryResultFileAndExitCode) {
  const std::string page = rendered("shotscene.1");
  for (const char* text : {"_shots.txt", "_shots.srt", "_scenes.txt", "_scenes.srt", "_Shot_Keyframes/shot",
                           "_Scene_Keyframes/scene", "1 90 23 45 67", "161 350 188 215 242 0 0",
                           "00:00:00.040 --> 00:00:03.600", "Can not load video file",
                           "Can not write result files", "-1 (255 in a shell)", "NOTES", "Cross-dissolves"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
}

TEST_F(Installed, BatchRunsTheShotsceneInstalledBesideIt) {
  TempDir dir;
  writeLosslessVideo(dir.file("clip.avi"), shotFrames(320, 240, {30, 30}, {1, 2}), 25);
  // No build folder on the path: the batch finds shotscene beside itself.
  const ProgramResult run = runProgram({"/usr/bin/env", "PATH=/usr/bin:/bin", at("bin/shotscene-batch"),
                                        "--table", dir.file("t.tsv"), dir.file("clip.avi")});
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_TRUE(fileExists(dir.file("clip_scenes.txt")));
}

// The installed shotscene with -kf_shot on 30 frames of ffmpeg's test picture
// encoded as the codec arguments say; the dynamic loader names every
// library it loads on standard error.
ProgramResult installedRunNamingLibraries(const TempDir& dir, const std::string& name, const std::string& codec) {
  EXPECT_EQ(runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 30 " + codec + " " +
                       shellQuote(dir.file(name))), 0);
  return runProgram({"/usr/bin/env", "LD_DEBUG=files", SHOTSCENE_TEST_PREFIX "/bin/shotscene", dir.file(name),
                     "-kf_shot"});
}

// A video only OpenCV's own reader reads (FFV1 4:4:4): the installed program
// loads the reader's module from the prefix, not from the build folder.
TEST_F(Installed, ShotsceneLoadsTheReaderInstalledBesideItsLibrary) {
  TempDir dir;
  const ProgramResult run = installedRunNamingLibraries(dir, "clip.mkv", "-c:v ffv1 -pix_fmt yuv444p");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.errors.find(at("lib/shotscene/libshotscene-reader.so")), std::string::npos) << run.errors;
  EXPECT_TRUE(fileExists(dir.file("clip_Shot_Keyframes/shot1_1.jpg")));
}

// A plain H.264 video never loads OpenCV's video or image modules.
TEST_F(Installed, ShotsceneReadsAPlainVideoWithoutOpenCvsReader) {
  TempDir dir;
  const ProgramResult run = installedRunNamingLibraries(dir, "clip.mp4", "-c:v libx264 -pix_fmt yuv420p");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const char* module : {"libshotscene-reader.so", "libopencv_videoio", "libopencv_imgcodecs"}) {
    EXPECT_EQ(run.errors.find(module), std::string::npos) << module << " was loaded";
  }
  EXPECT_TRUE(fileExists(dir.file("clip_Shot_Keyframes/shot1_1.jpg")));
}

}  // namespace
