#include "output/random_name.h"

#include <sys/random.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace shotscene_internal {

std::string randomNamePart() {
  std::uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    // Without the random source, a mix of the clock and a count still differs between calls.
    static std::atomic<std::uint64_t> count{0};
    value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u ^
            count++;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace shotscene_internal
