/*
 * Converts shot records to the text table and reads such tables back as floats. Writing runs from
 * shotTableRows through shotTableText to replaceFile; reading goes through readRows, or through
 * readShotTableNumbers when row boundaries don't matter. shotRowsAsRead gives the float rows
 * straight from memory, without a file.
 */
#include "output/shot_table.h"

#include <cstdio>
#include <fstream>

#include "output/replace_file.h"

std::vector<ShotRecord> shotTableRows(const std::vector<ShotRecord>& shots, bool keyframeReadFailed) {
  std::vector<ShotRecord> rows = shots;
  if (keyframeReadFailed && rows.size() >= 2) {
    // Shots 1-100 and 101-250 become one row 1-250 with the keyframes of the first. The size check
    // above keeps the index valid.
    rows[rows.size() - 2].lastFrame = rows.back().lastFrame;
    rows.pop_back();
  }
  return rows;
}

std::string shotTableText(const std::vector<ShotRecord>& rows) {
  std::string text;
  // Five 32-bit numbers of at most 11 characters, five separators and the terminator need 61
  // bytes.
  char line[80];
  for (const ShotRecord& row : rows) {
    std::snprintf(line, sizeof line, "%d %d %d %d %d\n", row.firstFrame, row.lastFrame, row.keyframe1,
                  row.keyframe2, row.keyframe3);
    text += line;
  }
  return text;
}

std::vector<ShotRow> shotRowsAsRead(const std::vector<ShotRecord>& rows) {
  std::vector<ShotRow> read;
  read.reserve(rows.size());
  for (const ShotRecord& row : rows) {
    // An int converts to the float nearest it, as its decimal text reads back.
    read.push_back({static_cast<float>(row.firstFrame), static_cast<float>(row.lastFrame),
                    static_cast<float>(row.keyframe1), static_cast<float>(row.keyframe2),
                    static_cast<float>(row.keyframe3)});
  }
  return read;
}

bool writeShotTable(const std::string& basePath, const std::vector<ShotRecord>& shots,
                    bool keyframeReadFailed) {
  return replaceFile(basePath + "_shots.txt", shotTableText(shotTableRows(shots, keyframeReadFailed))).empty();
}

namespace {

constexpr std::size_t kNumbersPerRow = 5;

// Reads rows until the first incomplete one; the stream tells where it stopped.
std::vector<ShotRow> readRows(std::istream& table) {
  std::vector<ShotRow> rows;
  ShotRow row;
  // A row is stored only after all five reads succeed, so a partly filled one is never added.
  while (table >> row.firstFrame >> row.lastFrame >> row.keyframe1 >> row.keyframe2 >>
         row.keyframe3) {
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// A file that cannot be opened gives no rows, just like an empty one.
std::vector<ShotRow> readShotRows(const std::string& fileName) {
  std::ifstream table(fileName);
  return readRows(table);
}

bool readCompleteShotRows(const std::string& fileName, std::vector<ShotRow>& rows) {
  rows.clear();
  std::ifstream table(fileName);
  if (!table) return false;
  // The rows end where the numbers end only when every number belongs to one.
  const std::vector<float> numbers = readShotTableNumbers(fileName);
  rows = readRows(table);
  // Twelve numbers make two rows, and 10 against 12 fails; a word after the last row stops the
  // reading before the end of the file. The rows read stay in the output even when the result is
  // false.
  return !rows.empty() && table.eof() && !table.bad() &&
         rows.size() * kNumbersPerRow == numbers.size();
}

std::vector<float> readShotTableNumbers(const std::string& fileName) {
  std::ifstream table(fileName);
  std::vector<float> numbers;
  for (float number = 0; table >> number;) numbers.push_back(number);
  return numbers;
}
