#pragma once
// The linking trials' own random source: 15-bit values (0 to 32 767) from the
// same fixed state on every run, so a video always gets the same votes.
#include <cstdint>

namespace shotscene_internal {

constexpr int kSceneRandomMax = 32767;

struct SceneRandom {
  std::uint32_t state = 1;
};

// Linear congruential step; the value is bits 16 to 30 of the new state.
int nextSceneRandom(SceneRandom& random);

}  // namespace shotscene_internal
