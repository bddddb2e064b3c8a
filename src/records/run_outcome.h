#pragma once

namespace shotscene_internal {

// How one phase of a run ended, for run control to turn into the console's
// last line and the exit code. Results that could not be written are told by
// the run's result set, not here.
enum class RunOutcome {
  // The phase found what it looks for.
  completed,
  // The video cannot be opened or decoded, or no longer reads as it did: the
  // run ends with "Can not load video file" rather than results made of nothing.
  videoUnusable,
  // Whoever follows the run asked it to stop: it ends without results.
  stopped,
};

}  // namespace shotscene_internal
