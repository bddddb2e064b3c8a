#pragma once
// A run as its phases in order, and what must hold between any two of them,
// checked once, in one place: no stop was asked, and the video at its path
// is still the file analysed. Each phase returns its own failure, or a stop
// asked meanwhile in its place.
#include <functional>
#include <optional>
#include <string>

#include "app/run_control.h"
#include "records/run_progress.h"
#include "records/run_stop.h"
#include "video/analysed_video.h"

namespace shotscene_internal {

class RunSteps {
 public:
  // afterTheRun: the steps write the results of an earlier run, whose video
  // is told as changed since it was analysed rather than during the run.
  RunSteps(const std::string& videoPath, RunProgress* progress, const RunStop* stop, bool afterTheRun);

  // From now on the video must stay the file analysed.
  void hold(const AnalysedVideo& video);

  using Phase = std::function<std::optional<RunFailure>()>;
  // Runs the phase once what must hold between phases holds; noted, the
  // progress tells its phase from then on.
  std::optional<RunFailure> run(const Phase& phase);
  std::optional<RunFailure> run(AnalysisPhase noted, const Phase& phase);
  // What must hold between phases, for the end of a run that places nothing.
  std::optional<RunFailure> between() const;

  // A pass over the video that did not read it as analysed, told as the
  // run's failure; nothing for one that did.
  std::optional<RunFailure> lost(VideoStanding standing) const;
  // The video told as unusable, for why.
  RunFailure unusable(const std::string& reason) const;
  RunFailure stopped() const;
  bool stopAsked() const;

 private:
  std::optional<RunFailure> go(const Phase& phase) const;

  std::string videoPath_;
  RunProgress* progress_;
  const RunStop* stop_;
  bool afterTheRun_;
  const AnalysedVideo* held_ = nullptr;
};

}  // namespace shotscene_internal
