#pragma once
// The shot table "<base>_shots.txt": five numbers per shot, the only channel
// from the shot side to the scene side.
#include <string>
#include <vector>

#include "records/shot_record.h"
#include "records/shot_row.h"

// Writes one "%d %d %d %d %d\n" row per shot. When a keyframe image could not
// be read, the last two shots share one row (the earlier's first frame and
// keyframes, the later's last frame); a lone shot keeps its row.
// Returns false when the file could not be written completely.
bool writeShotTable(const std::string& basePath, const std::vector<ShotRecord>& shots,
                    bool keyframeReadFailed);

// The complete rows of a shot table read as a stream of numbers (floats); an
// incomplete last row and anything after the first non-number are dropped.
std::vector<ShotRow> readShotRows(const std::string& fileName);

// Every number of the table in order, each read as a float, up to the first
// item that is not a number: what the keyframe signatures count in.
std::vector<float> readShotTableNumbers(const std::string& fileName);

// The rows of a table that is numbers only, in complete rows, to its end;
// false for anything else, or a file that cannot be read.
bool readCompleteShotRows(const std::string& fileName, std::vector<ShotRow>& rows);
