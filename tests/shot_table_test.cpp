/*
 * Checks the bytes of the shot table and that the rows handed on in memory equal those read back
 * from the file. Shots pass through shotTableRows, which applies the rule for a failed keyframe
 * read, then through shotTableText, and replaceFile puts the text on disk. The same cases serve
 * both checks, so a change to the rows must hold on both ways.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/shot_table.h"
#include "shots/shot_table_rows.h"
#include "support/result_files.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

ShotRecord shot(int first, int last, int k1, int k2, int k3) { return ShotRecord{first, last, k1, k2, k3}; }

struct TableCase {
  const char* what;
  std::vector<ShotRecord> shots;
  // When set, the last two shots share one row: the first frame and keyframes of the earlier one
  // with the last frame of the later one.
  bool keyframeReadFailed;
  std::string expectedBytes;
};

class ShotTable : public ::testing::TestWithParam<TableCase> {};

// The table as the run writes it: the shot side's rows in the table's text.
std::string tableText(const TableCase& c) { return shotTableText(shotTableRows(c.shots, c.keyframeReadFailed)); }

TEST_P(ShotTable, WritesTheseBytes) {
  const TableCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(replaceFile(dir.file("clip_shots.txt"), tableText(c)), "");
  EXPECT_EQ(readFile(dir.file("clip_shots.txt")), c.expectedBytes);
}

// In the merge case, 101-250 and 251-260 become 101-260 with keyframes 138, 175 and 212; those of
// the last shot are dropped. The large numbers catch a way through float on writing: 16777217 has
// no float of its own and would come out as 16777216.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShotTable,
    ::testing::Values(
        TableCase{"one shot is one row ending in a line feed", {shot(1, 1000, 250, 499, 748)}, false,
                  "1 1000 250 499 748\n"},
        TableCase{"rows follow in shot order", {shot(1, 100, 25, 49, 73), shot(101, 250, 138, 175, 212)},
                  false, "1 100 25 49 73\n101 250 138 175 212\n"},
        TableCase{"a failed keyframe read merges the last two shots",
                  {shot(1, 100, 25, 49, 73), shot(101, 250, 138, 175, 212), shot(251, 260, 253, 255, 257)},
                  true, "1 100 25 49 73\n101 260 138 175 212\n"},
        TableCase{"a failed keyframe read merges two shots into one row",
                  {shot(1, 100, 25, 49, 73), shot(101, 250, 138, 175, 212)}, true, "1 250 25 49 73\n"},
        TableCase{"a failed keyframe read keeps the row of a lone shot", {shot(1, 50, 13, 25, 37)}, true,
                  "1 50 13 25 37\n"},
        TableCase{"no shot writes an empty table", {}, false, ""},
        TableCase{"frame numbers past 2 to the 24th are written whole",
                  {shot(1, 16777217, 4194305, 8388609, 12582913), shot(16777218, 2147483647, 16777219, 123456789,
                                                                      2147483646)},
                  false, "1 16777217 4194305 8388609 12582913\n16777218 2147483647 16777219 123456789 2147483646\n"}),
    CaseName());

// The scene side takes the rows from memory: exactly what the table gives
// back when read, each number the float nearest to it.
TEST_P(ShotTable, GivesTheSceneSideTheRowsItReadsBackAs) {
  const TableCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(replaceFile(dir.file("clip_shots.txt"), tableText(c)), "");
  const std::vector<ShotRow> read = readShotRows(dir.file("clip_shots.txt"));
  // The file holds 16777217 in full, but reading rounds it to 16777216, so the rows from memory
  // must be rounded in the same way to be equal.
  const std::vector<ShotRow> inMemory = shotRowsAsRead(shotTableRows(c.shots, c.keyframeReadFailed));
  ASSERT_EQ(inMemory.size(), read.size());
  for (std::size_t r = 0; r < read.size(); ++r) {
    EXPECT_EQ(inMemory[r].firstFrame, read[r].firstFrame) << "row " << r;
    EXPECT_EQ(inMemory[r].lastFrame, read[r].lastFrame) << "row " << r;
    EXPECT_EQ(inMemory[r].keyframe1, read[r].keyframe1) << "row " << r;
    EXPECT_EQ(inMemory[r].keyframe2, read[r].keyframe2) << "row " << r;
    EXPECT_EQ(inMemory[r].keyframe3, read[r].keyframe3) << "row " << r;
  }
}

TEST(ShotTableFile, ReplacesAnEarlierTable) {
  TempDir dir;
  ASSERT_EQ(replaceFile(dir.file("clip_shots.txt"), shotTableText({shot(1, 10, 3, 5, 7), shot(11, 20, 13, 15, 17)})),
            "");
  // The new table is one row shorter than the old one, so an overwrite that left the old tail in
  // place would fail.
  ASSERT_EQ(replaceFile(dir.file("clip_shots.txt"), shotTableText({shot(1, 20, 5, 10, 15)})), "");
  EXPECT_EQ(readFile(dir.file("clip_shots.txt")), "1 20 5 10 15\n");
}

TEST(ShotTableFile, ReportsAFolderThatCannotBeWritten) {
  TempDir dir;
  // The folder named missing is never made. The failure comes back as a text that is not empty, so
  // callers have to look at the result.
  EXPECT_NE(replaceFile(dir.file("missing/clip_shots.txt"), shotTableText({shot(1, 10, 3, 5, 7)})), "");
}

}  // namespace
