#pragma once
// The shot table "<base>_shots.txt": five numbers per shot, the only channel
// from the shot side to the scene side.
#include <string>
#include <vector>

#include "shots/shot_record.h"

// Writes one "%d %d %d %d %d\n" row per shot. When a keyframe image could not
// be read, the last two shots share one row (the earlier's first frame and
// keyframes, the later's last frame); a lone shot keeps its row.
// Returns false when the file could not be written completely.
bool writeShotTable(const std::string& basePath, const std::vector<ShotRecord>& shots,
                    bool keyframeReadFailed);
