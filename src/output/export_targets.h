#pragma once
// Where an export will write, checked before anything is written: the folder
// takes a new entry, the name fits, and nothing is in the way that the final
// rename would not replace (a folder where a file goes, a file where a folder
// goes, anything but a regular file) or that it would take for the result
// (a symbolic link).
#include <string>

#include "output/export_table.h"

enum class TargetKind { file, folder };

ExportProblem checkExportTarget(const std::string& path, TargetKind kind);
