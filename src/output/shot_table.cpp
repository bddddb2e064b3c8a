#include "output/shot_table.h"

#include <cstdio>
#include <fstream>

bool writeShotTable(const std::string& basePath, const std::vector<ShotRecord>& shots,
                    bool keyframeReadFailed) {
  // Binary mode: rows end in a single line feed on every platform.
  std::FILE* file = std::fopen((basePath + "_shots.txt").c_str(), "wb");
  if (file == nullptr) return false;

  std::vector<ShotRecord> rows = shots;
  if (keyframeReadFailed && rows.size() >= 2) {
    rows[rows.size() - 2].lastFrame = rows.back().lastFrame;
    rows.pop_back();
  }
  bool written = true;
  for (const ShotRecord& row : rows) {
    if (std::fprintf(file, "%d %d %d %d %d\n", row.firstFrame, row.lastFrame, row.keyframe1,
                     row.keyframe2, row.keyframe3) < 0) {
      written = false;
    }
  }
  return std::fclose(file) == 0 && written;
}

namespace {

constexpr std::size_t kNumbersPerRow = 5;

// Reads rows until the first incomplete one; the stream tells where it stopped.
std::vector<ShotRow> readRows(std::istream& table) {
  std::vector<ShotRow> rows;
  ShotRow row;
  while (table >> row.firstFrame >> row.lastFrame >> row.keyframe1 >> row.keyframe2 >>
         row.keyframe3) {
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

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
  return !rows.empty() && table.eof() && !table.bad() &&
         rows.size() * kNumbersPerRow == numbers.size();
}

std::vector<float> readShotTableNumbers(const std::string& fileName) {
  std::ifstream table(fileName);
  std::vector<float> numbers;
  for (float number = 0; table >> number;) numbers.push_back(number);
  return numbers;
}
