#pragma once
// Whether whoever follows a run asked it to stop. The loops over frames look
// at it for every frame and end where they are; the run looks at it between
// its phases and ends without results. One per run, so that two runs side by
// side stop apart; asking is one store and looking one load.
#include <atomic>

namespace shotscene_internal {

struct RunStop {
  std::atomic<bool> asked{false};
  // A flag of the caller's that asks the same (the library's cancel flag).
  const std::atomic<bool>* caller = nullptr;
};

// Never without a stop (null).
bool stopAsked(const RunStop* stop);

}  // namespace shotscene_internal
