#pragma once
// The shot table "<base>_shots.txt": five numbers per shot. The scene side
// takes exactly its rows, from memory.
#include <string>
#include <vector>

#include "shots/shot_record.h"

// The rows the table holds: one per shot, except that when a keyframe image
// could not be read the last two shots share one row (the earlier's first
// frame and keyframes, the later's last frame); a lone shot keeps its row.
std::vector<ShotRecord> shotTableRows(const std::vector<ShotRecord>& shots, bool keyframeReadFailed);

// One "%d %d %d %d %d\n" line per row.
std::string shotTableText(const std::vector<ShotRecord>& rows);

// The table of the shots written as "<basePath>_shots.txt", whole or not at
// all. Returns false when it could not be written.
bool writeShotTable(const std::string& basePath, const std::vector<ShotRecord>& shots,
                    bool keyframeReadFailed);

// One row of the shot table, held as read: 1-based frame numbers as floats.
struct ShotRow {
  float firstFrame = 0;
  float lastFrame = 0;
  float keyframe1 = 0;
  float keyframe2 = 0;
  float keyframe3 = 0;
};

// The rows as the table gives them back when read: each number the float
// nearest to it.
std::vector<ShotRow> shotRowsAsRead(const std::vector<ShotRecord>& rows);

// The complete rows of a shot table read as a stream of numbers (floats); an
// incomplete last row and anything after the first non-number are dropped.
std::vector<ShotRow> readShotRows(const std::string& fileName);

// Every number of the table in order, each read as a float, up to the first
// item that is not a number.
std::vector<float> readShotTableNumbers(const std::string& fileName);

// The rows of a table that is numbers only, in complete rows, to its end;
// false for anything else, or a file that cannot be read.
bool readCompleteShotRows(const std::string& fileName, std::vector<ShotRow>& rows);
