#pragma once

namespace shotscene_internal {

// The cores this process may run on: its CPU affinity set (as taskset or a
// batch scheduler leaves it), not the machine's count. Every pool of the
// analysis is sized from it, so a run pinned to a share of the machine keeps
// to that share. At least 1.
int usableCores();

}  // namespace shotscene_internal
