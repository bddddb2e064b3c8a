#include "shots/shot_table_rows.h"

namespace shotscene_internal {

std::vector<ShotRecord> shotTableRows(const std::vector<ShotRecord>& shots, bool keyframeReadFailed) {
  std::vector<ShotRecord> rows = shots;
  if (keyframeReadFailed && rows.size() >= 2) {
    rows[rows.size() - 2].lastFrame = rows.back().lastFrame;
    rows.pop_back();
  }
  return rows;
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

}  // namespace shotscene_internal
