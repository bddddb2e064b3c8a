#pragma once
// A person watching a long run sees it move: while a ProgressLine lives, and
// only when standard error is a terminal, one line there tells the phase,
// the frames decoded of the total, frames per second and the time left, at
// most four times a second. Standard output is untouched: before any of its
// text is written the line is cleared, so the console lines read as without
// it. When standard error is not a terminal nothing at all is done. A
// signal that ends the run clears it through clearProgressLineNow.
#include <memory>
#include <string>

#include "records/run_progress.h"

namespace shotscene_internal {

// The line's text: the phase and, while decoding, the frames done of the
// total, frames per second and time left; while writing keyframe images, the
// images done of the total and time left; otherwise the time in the phase.
std::string progressLineText(const AnalysisProgress& progress, double decodeSeconds, double phaseSeconds);

// Takes the line off the terminal when it shows; safe inside a signal handler.
void clearProgressLineNow();

class ProgressLine {
 public:
  // Shows the progress of one run; the progress must outlive the line.
  explicit ProgressLine(const RunProgress& progress);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

 private:
  struct Display;
  std::unique_ptr<Display> display_;
};

}  // namespace shotscene_internal
