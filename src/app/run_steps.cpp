/*
 * Puts the phases of a run behind one gate: a stop asked, or a held video that no longer stands as
 * analysed, ends the run before the next phase begins. Both forms of run go through between and
 * then go, which calls the phase and lets a stop asked meanwhile take the place of its failure.
 */
#include "app/run_steps.h"

namespace shotscene_internal {

namespace {

bool asked(const RunStop* stop) { return stopAsked(stop); }

}  // namespace

RunSteps::RunSteps(const std::string& videoPath, RunProgress* progress, const RunStop* stop, bool afterTheRun)
    : videoPath_(videoPath), progress_(progress), stop_(stop), afterTheRun_(afterTheRun) {}

// Only the address is kept, so video must outlive these steps; until this call, between checks the
// stop alone.
void RunSteps::hold(const AnalysedVideo& video) { held_ = &video; }

std::optional<RunFailure> RunSteps::between() const {
  if (stopAsked()) return stopped();
  if (held_) return lost(videoStanding(*held_));
  return std::nullopt;
}

std::optional<RunFailure> RunSteps::run(AnalysisPhase noted, const Phase& phase) {
  if (std::optional<RunFailure> failure = between()) return failure;
  // Noted only past the checks, so the progress never names a phase that was refused.
  noteAnalysisPhase(progress_, noted);
  return go(phase);
}

std::optional<RunFailure> RunSteps::run(const Phase& phase) {
  if (std::optional<RunFailure> failure = between()) return failure;
  return go(phase);
}

std::optional<RunFailure> RunSteps::go(const Phase& phase) const {
  std::optional<RunFailure> failure = phase();
  // A phase stopped on its way may fail for what the stop left undone: the stop is what is told.
  if (failure && stopAsked()) return stopped();
  // A phase that went through stays a success even if a stop was asked meanwhile; the next between
  // tells that stop.
  return failure;
}

std::optional<RunFailure> RunSteps::lost(VideoStanding standing) const {
  if (standing == VideoStanding::same) return std::nullopt;
  return unusable(standingWords(standing, afterTheRun_));
}

RunFailure RunSteps::unusable(const std::string& reason) const {
  return {RunFailureKind::videoUnusable, videoPath_, reason};
}

RunFailure RunSteps::stopped() const { return {RunFailureKind::stopped, videoPath_, "stopped"}; }

bool RunSteps::stopAsked() const { return asked(stop_); }

}  // namespace shotscene_internal
