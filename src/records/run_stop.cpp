/*
 * Answers from the run's own flag first, then from the caller's, if one is set.
 */
#include "records/run_stop.h"

namespace shotscene_internal {

bool stopAsked(const RunStop* stop) {
  if (!stop) return false;
  if (stop->asked.load(std::memory_order_relaxed)) return true;
  return stop->caller && stop->caller->load(std::memory_order_relaxed);
}

}  // namespace shotscene_internal
