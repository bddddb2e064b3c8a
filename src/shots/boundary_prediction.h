#pragma once
// Pair scores so far -> the frames at which the transition check may later
// compare features, so that the decode keeps those and no others. A guess
// made before the whole curve is known: a frame it misses is read again.
#include <cstdint>
#include <vector>

#include "shots/chunk_analysis.h"

// Judges pairs firstPair .. endPair - 1 and sets keep[position] for likely
// boundary frames; keep grows as needed.
void markLikelyBoundaries(const std::vector<PairScores>& pairs, int firstPair, int endPair,
                          std::vector<std::uint8_t>& keep);
