#pragma once
// The final shot list -> the rows of the shot table, and those rows as the
// scene side takes them: exactly what the table would give back when read.
#include <vector>

#include "records/shot_record.h"
#include "records/shot_row.h"

namespace shotscene_internal {

// One row per shot, except that when a keyframe image could not be read the
// last two shots share one row (the earlier's first frame and keyframes, the
// later's last frame); a lone shot keeps its row.
std::vector<ShotRecord> shotTableRows(const std::vector<ShotRecord>& shots, bool keyframeReadFailed);

// The rows as the table gives them back when read: each number the float
// nearest to it.
std::vector<ShotRow> shotRowsAsRead(const std::vector<ShotRecord>& rows);

}  // namespace shotscene_internal
