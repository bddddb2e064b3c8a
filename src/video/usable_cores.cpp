#include "video/usable_cores.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace shotscene_internal {

int usableCores() {
  // Sized for machines beyond CPU_SETSIZE too: the set grows until the kernel accepts it.
  for (std::size_t cpus = 1024; cpus <= (1u << 20); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    const int status = sched_getaffinity(0, bytes, set);
    const int count = status == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (status == 0) return std::max(count, 1);
  }
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace shotscene_internal
