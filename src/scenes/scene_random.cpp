/*
 * Steps a linear congruential generator held by the caller; state 1 becomes 2745024 and yields 41.
 */
#include "scenes/scene_random.h"

namespace shotscene_internal {

int nextSceneRandom(SceneRandom& random) {
  random.state = random.state * 214013u + 2531011u;  // wraps modulo 2^32
  return static_cast<int>((random.state >> 16) & 0x7FFFu);
}

}  // namespace shotscene_internal
