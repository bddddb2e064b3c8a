#pragma once
// The shots (or scenes) as a comma-separated table with a header row, fields
// quoted as RFC 4180 asks and rows ending in CR LF: numbers, times as clock
// text and seconds, lengths, keyframes, and the scene of each shot when known.
// A video name that a spreadsheet would run as a formula gets a leading "'".
#include <string>
#include <vector>

#include "output/export_table.h"

namespace shotscene_internal {

std::string exportCsv(const ExportTable& table, const ExportVideo& video);

// One row of such a table: each field quoted where it must be, then CR LF.
std::string csvRow(const std::vector<std::string>& fields);

// A text from outside (a file name) as a cell no spreadsheet runs as a formula.
std::string asTextCell(const std::string& text);

// The rows of such a table, each a list of its fields, quotes undone; a
// final line ending or none. False when a quote is left open.
bool readCsvRows(const std::string& text, std::vector<std::vector<std::string>>& rows);

// The shortest text that a reader parsing it as a 32-bit float reads back as the very value.
std::string floatCell(float value);

}  // namespace shotscene_internal
