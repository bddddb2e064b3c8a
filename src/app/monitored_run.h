#pragma once
// A call of the library runs on a thread of its own while the calling thread
// follows it: the caller's progress callback is called there, at once on each
// change of phase, about ten times a second otherwise (also when nothing
// moved, so that the caller may decide to stop), and once more at the end.
// The caller's cancel flag, and a callback that throws, stop the run. A run
// on a fresh thread also starts from fresh thread-local state (OpenCV's
// generator among it), as a run of the program does.
#include <functional>

#include <shotscene/shotscene.h>

#include "records/run_progress.h"
#include "records/run_stop.h"

namespace shotscene_internal {

// Runs work, which is followed through progress and stopped through stop,
// and returns when it has ended. Rethrows what work threw; a callback's
// exception goes first.
void runMonitored(const shotscene::Monitor& monitor, RunProgress& progress, RunStop& stop,
                  const std::function<void()>& work);

// A reading of a run's progress as the library tells it; finished when the
// call has done its work.
shotscene::Progress publicProgress(const AnalysisProgress& reading, bool finished);

}  // namespace shotscene_internal
