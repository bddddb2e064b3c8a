#pragma once
// How one phase of a run ended, for run control to turn into the console's
// last line and the exit code.
enum class RunOutcome {
  // Every result of the phase was written.
  completed,
  // The video cannot be opened or decoded, or went away during the run: the
  // run ends with "Can not load video file" rather than results made of nothing.
  videoUnusable,
  // The shot table could not be written: the scene side has nothing to read
  // and the run ends with "Can not write result files".
  resultsNotWritten,
  // Some result file, folder or image could not be written, but the run can
  // go on: the later phases still write theirs, and the run then ends with
  // "Can not write result files".
  resultsIncomplete,
};
