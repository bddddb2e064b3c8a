#pragma once
// Where an export will write, checked before anything is written: the folder
// takes a new entry, the name fits, and nothing stands at it that the run's
// own results would be refused for (result_set.h).
#include <string>

#include "output/export_table.h"
#include "output/result_set.h"

namespace shotscene_internal {

ExportProblem checkExportTarget(const std::string& path, ResultKind kind);

}  // namespace shotscene_internal
