#pragma once
// Shot keyframes as JPEG images in "<base>_Shot_Keyframes/shot<K>_<d>.jpg".
#include <string>
#include <vector>

#include "shots/shot_record.h"

// Returns true when any keyframe frame could not be read (its image is left out).
bool exportShotKeyframes(const std::string& videoPath, const std::vector<ShotRecord>& shots);
