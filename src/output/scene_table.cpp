#include "output/scene_table.h"

#include <cstdio>
#include <fstream>

namespace shotscene_internal {

namespace {

constexpr int kNumbersPerRecord = 7;

// Reads records until the first incomplete one; the stream tells where it
// stopped and the count of numbers how many were read in all.
std::vector<SceneRow> readRows(std::istream& table, std::size_t& numbersRead) {
  std::vector<SceneRow> rows;
  numbersRead = 0;
  float numbers[kNumbersPerRecord];
  for (;;) {
    for (int k = 0; k < kNumbersPerRecord; ++k) {
      // A partial record is dropped but its numbers stay counted: nine numbers give one row and a
      // count of 9.
      if (!(table >> numbers[k])) return rows;
      ++numbersRead;
    }
    SceneRow row;
    row.firstFrame = numbers[0];
    row.lastFrame = numbers[1];
    for (int k = 0; k < 5; ++k) row.keyframes[k] = numbers[2 + k];
    rows.push_back(row);
  }
}

}  // namespace

std::string sceneTableText(const std::vector<SceneRecord>& scenes) {
  std::string text;
  // Seven ints of at most 11 characters, six spaces and a line end come to 84, so no record is
  // cut.
  char record[128];
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    const SceneRecord& scene = scenes[s];
    // Line ends separate records; the file ends with the last keyframe's digits.
    std::snprintf(record, sizeof record, "%s%d %d %d %d %d %d %d", s == 0 ? "" : "\n", scene.firstFrame,
                  scene.lastFrame, scene.keyframe1, scene.keyframe2, scene.keyframe3, scene.keyframe4,
                  scene.keyframe5);
    text += record;
  }
  return text;
}

bool readCompleteSceneRows(const std::string& fileName, std::vector<SceneRow>& rows) {
  std::ifstream table(fileName);
  rows.clear();
  if (!table) return false;
  std::size_t numbersRead = 0;
  rows = readRows(table, numbersRead);
  // A stray word stops reading before the end of the file; a cut-off last record shows in the
  // count, as 9 is not 1 * 7.
  return !rows.empty() && table.eof() && !table.bad() &&
         numbersRead == rows.size() * kNumbersPerRecord;
}

std::string sceneTimelineName(const std::string& sceneTableName) {
  // A name under four characters keeps nothing, since the unsigned subtraction would wrap.
  const std::size_t kept = sceneTableName.size() >= 4 ? sceneTableName.size() - 4 : 0;
  return sceneTableName.substr(0, kept) + ".srt";
}

std::vector<TimelineSpan> sceneTimelineSpans(const std::vector<SceneRecord>& scenes) {
  // The frame numbers the table gives back as floats, taken from the scenes themselves.
  std::vector<TimelineSpan> spans;
  for (const SceneRecord& scene : scenes) {
    // Above 16777216 a float skips integers: frame 16777217 becomes 16777216, as it does when read
    // from the table.
    spans.push_back({static_cast<float>(scene.firstFrame), static_cast<float>(scene.lastFrame)});
  }
  return spans;
}

}  // namespace shotscene_internal
