#include "output/shot_table.h"

#include <cstdio>
#include <fstream>

namespace shotscene_internal {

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

}  // namespace shotscene_internal
