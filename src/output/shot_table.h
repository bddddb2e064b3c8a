#pragma once
// The shot table "<base>_shots.txt": five numbers per row (shots/shot_table_rows.h
// says which rows), and the table read back by the export.
#include <string>
#include <vector>

#include "records/shot_record.h"
#include "records/shot_row.h"

namespace shotscene_internal {

// One "%d %d %d %d %d\n" line per row.
std::string shotTableText(const std::vector<ShotRecord>& rows);

// Every number of the table in order, each read as a float, up to the first
// item that is not a number.
std::vector<float> readShotTableNumbers(const std::string& fileName);

// The rows of a table that is numbers only, in complete rows, to its end;
// false for anything else, or a file that cannot be read.
bool readCompleteShotRows(const std::string& fileName, std::vector<ShotRow>& rows);

}  // namespace shotscene_internal
