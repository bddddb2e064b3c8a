// A project of one's own against the installed library: the library page's
// C++ example and its CMake project, taken from the page as it stands, build
// against the install prefix with find_package(shotscene), and once with
// pkg-config, and the program they make finds what shotscene finds and
// writes the same files. The installed headers need nothing but the
// standard library.
// ctest fixture install_prefix
// ctest timeout 120
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The one block of a language on the library's page.
std::string pageBlock(const std::string& language) {
  const std::string page = readFile(std::string(SHOTSCENE_SOURCE_DIR) + "/docs/library.md");
  const std::string fence = "```" + language + "\n";
  const std::size_t start = page.find(fence);
  EXPECT_NE(start, std::string::npos) << language;
  EXPECT_EQ(page.find(fence, start + 1), std::string::npos) << "one " << language << " block";
  const std::size_t body = start + fence.size();
  return page.substr(body, page.find("```", body) - body);
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> all;
  for (std::string word; in >> word;) all.push_back(word);
  return all;
}

// What shotscene writes for a video, and the example's expected lines: a
// "shot first-last" line per row of its table. Made once per build tree, then only read.
class Consumer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    reference_ = new std::string(
        madeOnce("a clip and what shotscene writes for it, by " + programFingerprint(SHOTSCENE_BINARY),
                 [](const std::string& folder) {
                   writeLosslessVideo(folder + "/clip.avi", shotFrames(320, 240, {25, 30, 20}, {41, 42, 43}), 25);
                   const ProgramResult run = runProgram({SHOTSCENE_BINARY, folder + "/clip.avi"});
                   ASSERT_EQ(run.exitCode, 0) << run.errors;
                 }));
  }
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
  }
  static std::string reference(const std::string& name) { return *reference_ + "/" + name; }

  // Runs the example's program on a copy of the video: its shot lines and its files are shotscene's.
  static void runsLikeShotscene(const std::string& program, const std::vector<std::string>& environment) {
    TempDir dir;
    fs::copy_file(reference("clip.avi"), dir.file("clip.avi"));
    const ProgramResult run = runProgram({program, dir.file("clip.avi")}, "", environment);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    std::string shotLines;
    for (const std::vector<int>& row : readIntRows(reference("clip_shots.txt"), 5)) {
      shotLines += "shot " + std::to_string(row[0]) + "-" + std::to_string(row[1]) + "\n";
    }
    EXPECT_EQ(run.output.substr(0, shotLines.size()), shotLines);
    EXPECT_EQ(readIntRows(reference("clip_shots.txt"), 5).size(), 3u);
    EXPECT_TRUE(folderState(dir.path()) == folderState(*reference_)) << "the files shotscene writes";
  }

  static std::string prefix() { return SHOTSCENE_TEST_PREFIX; }

  // What a sanitized library asks of the programs that load it.
  static std::vector<std::string> sanitizerFlags() {
#ifdef SHOTSCENE_TEST_SANITIZED
    return {"-fsanitize=address,undefined"};
#else
    return {};
#endif
  }

 private:
  static std::string* reference_;  // the folder of the clip and its results
};

std::string* Consumer::reference_ = nullptr;

TEST_F(Consumer, BuildsWithFindPackageAndRunsTheExample) {
  TempDir project;
  writeText(project.file("shots.cpp"), pageBlock("cpp"));
  writeText(project.file("CMakeLists.txt"), pageBlock("cmake"));
  std::string flags;
  for (const std::string& flag : sanitizerFlags()) flags += flag + " ";
  const ProgramResult configure =
      runProgram({"cmake", "-S", project.path(), "-B", project.file("build"), "-DCMAKE_PREFIX_PATH=" + prefix(),
                  "-DCMAKE_CXX_FLAGS=" + flags, "-DCMAKE_EXE_LINKER_FLAGS=" + flags});
  ASSERT_EQ(configure.exitCode, 0) << configure.output << configure.errors;
  const ProgramResult build = runProgram({"cmake", "--build", project.file("build")});
  ASSERT_EQ(build.exitCode, 0) << build.output << build.errors;
  runsLikeShotscene(project.file("build/shots"), {});
}

TEST_F(Consumer, BuildsWithPkgConfig) {
  EXPECT_NE(pageBlock("sh").find("\nc++ -std=c++17 shots.cpp $(pkg-config --cflags --libs shotscene) -o shots "),
            std::string::npos)
      << "the command the page gives, which this one follows";
  TempDir project;
  writeText(project.file("shots.cpp"), pageBlock("cpp"));
  const std::string packages = "PKG_CONFIG_PATH=" + prefix() + "/lib/pkgconfig";
  const ProgramResult flags = runProgram({"pkg-config", "--cflags", "--libs", "shotscene"}, "", {packages});
  ASSERT_EQ(flags.exitCode, 0) << flags.errors;
  std::vector<std::string> compile{"c++", "-std=c++17", project.file("shots.cpp")};
  for (const std::string& flag : words(flags.output)) compile.push_back(flag);
  for (const std::string& flag : sanitizerFlags()) compile.push_back(flag);
  compile.insert(compile.end(), {"-o", project.file("shots")});
  const ProgramResult build = runProgram(compile);
  ASSERT_EQ(build.exitCode, 0) << build.output << build.errors;
  // No loader path given: the flags pkg-config gives lead the program to the library.
  runsLikeShotscene(project.file("shots"), {});
}

TEST_F(Consumer, FindsOnlyTheStandardLibraryInTheInstalledHeaders) {
  int headers = 0;
  for (const auto& entry : fs::directory_iterator(prefix() + "/include/shotscene")) {
    ++headers;
    std::istringstream lines(readFile(entry.path().string()));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("#include", 0) != 0) continue;
      const std::string name = line.substr(line.find_first_of("<\"") + 1);
      const bool standard = line.find('<') != std::string::npos && name.find_first_of("/.") == std::string::npos;
      const bool ours = name.rfind("shotscene/", 0) == 0;
      EXPECT_TRUE(standard || ours) << entry.path() << ": " << line;
    }
  }
  EXPECT_GE(headers, 1);
  EXPECT_TRUE(fs::exists(prefix() + "/lib/cmake/shotscene/shotsceneConfig.cmake"));
  EXPECT_TRUE(fs::is_symlink(prefix() + "/lib/libshotscene.so"));
}

}  // namespace
