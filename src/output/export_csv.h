#pragma once
// The shots (or scenes) as a comma-separated table with a header row, fields
// quoted as RFC 4180 asks and rows ending in CR LF: numbers, times as clock
// text and seconds, lengths, keyframes, and the scene of each shot when known.
// A video name that a spreadsheet would run as a formula gets a leading "'".
#include <string>

#include "output/export_table.h"

std::string exportCsv(const ExportTable& table, const ExportVideo& video);
