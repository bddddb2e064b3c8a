#pragma once
// The library's run of the programs, with a test's hook between its writes:
// what shotscene::analyseAndWrite does, stopped or disturbed at a point.
#include <string>

#include <shotscene/shotscene.h>

#include "app/run_control.h"

namespace shotscene_internal {

shotscene::Analysis analyseAndWriteAt(const std::string& videoPath, const shotscene::Options& options,
                                      const shotscene::ResultOptions& results, const shotscene::Monitor& monitor,
                                      const RunPointHook& atPoint);

}  // namespace shotscene_internal
