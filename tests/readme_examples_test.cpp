// The README's table of result files, held to what the programs write: the
// sample video of scripts/sample_video.sh, run as the README runs it, gives
// every file the table names, and each example line the table quotes is in
// its file.
// ctest timeout 120
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string sourceFile(const std::string& path) { return std::string(SHOTSCENE_SOURCE_DIR) + "/" + path; }

// The sample video, made once by the script that scripts/sample.sh runs.
std::string sampleVideo() {
  const std::string script = sourceFile("scripts/sample_video.sh");
  const std::string made = madeOnce("the sample video of " + readFile(script), [&](const std::string& folder) {
    const ProgramResult run = runProgram({script, folder + "/sample.mp4"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
  });
  return made + "/sample.mp4";
}

struct TableRow {
  std::string file;                   // under the sample's folder
  std::vector<std::string> examples;  // what the row quotes of the file's text
};

// Each row of the table whose first cell names a file of the sample: the
// spans in backticks after the last ": " of its second cell are text of the
// file (empty for a file it only describes).
std::vector<TableRow> resultTable(const std::string& readme) {
  std::vector<TableRow> rows;
  std::istringstream lines(readme);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `sample", 0) != 0) continue;
    const std::size_t nameEnd = line.find('`', 3);
    const std::size_t cell = line.find(" | ", nameEnd);
    if (nameEnd == std::string::npos || cell == std::string::npos) continue;
    TableRow row;
    row.file = line.substr(3, nameEnd - 3);
    const std::string text = line.substr(cell + 3, line.rfind(" |") - cell - 3);
    const std::size_t colon = text.rfind(": ");
    for (std::size_t at = text.find('`', colon == std::string::npos ? text.size() : colon); at != std::string::npos;) {
      const std::size_t end = text.find('`', at + 1);
      if (end == std::string::npos) break;
      row.examples.push_back(text.substr(at + 1, end - at - 1));
      at = text.find('`', end + 1);
    }
    rows.push_back(row);
  }
  return rows;
}

// A quoted line: its pieces between "..." in order on one line of the file.
bool quotedIn(const std::string& file, const std::string& example) {
  std::vector<std::string> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t gap = example.find("...", from);
    std::string piece = example.substr(from, gap == std::string::npos ? std::string::npos : gap - from);
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    while (!piece.empty() && piece.front() == ' ') piece.erase(0, 1);
    if (!piece.empty()) pieces.push_back(piece);
    if (gap == std::string::npos) break;
    from = gap + 3;
  }
  std::istringstream lines(readFile(file));
  for (std::string line; std::getline(lines, line);) {
    std::size_t at = 0;
    bool all = true;
    for (const std::string& piece : pieces) {
      at = line.find(piece, at);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      at += piece.size();
    }
    if (all) return true;
  }
  return false;
}

// The README's figures hold on any machine only if the sample is the same
// file there: made on one core, it is the file made on all of this one's.
TEST(ReadmeResultFiles, TheSampleVideoIsTheSameFileOnAnyMachine) {
  TempDir dir;
  const ProgramResult oneCore =
      runProgram({"taskset", "-c", "0", sourceFile("scripts/sample_video.sh"), dir.file("one-core.mp4")});
  ASSERT_EQ(oneCore.exitCode, 0) << oneCore.errors;
  EXPECT_TRUE(readFile(dir.file("one-core.mp4")) == readFile(sampleVideo()));
}

TEST(ReadmeResultFiles, AreWhatTheProgramsWriteForTheSampleVideo) {
  TempDir dir;
  fs::copy_file(sampleVideo(), dir.file("sample.mp4"));
  const RunResult analysed = runShotscene({"sample.mp4", "-kf_shot", "-kf_scene"}, dir.path());
  ASSERT_EQ(analysed.exitCode, 0) << analysed.output;
  const RunResult reported = runShotsceneReport({"--stats", "sample.mp4"}, dir.path());
  ASSERT_EQ(reported.exitCode, 0) << reported.output;
  const ProgramResult exported = runExport({"sample.mp4", "csv", "edl", "otio", "split"}, dir.path());
  ASSERT_EQ(exported.exitCode, 0) << exported.errors;

  const std::vector<TableRow> rows = resultTable(readFile(sourceFile("README.md")));
  ASSERT_GE(rows.size(), 12u) << "the README's table of result files";
  for (const TableRow& row : rows) {
    const std::string file = dir.file(row.file);
    ASSERT_TRUE(fs::exists(file)) << row.file << " is not written";
    for (const std::string& example : row.examples) {
      EXPECT_TRUE(quotedIn(file, example)) << row.file << " has no line " << example;
    }
  }
}

}  // namespace
