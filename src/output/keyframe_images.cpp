#include "output/keyframe_images.h"

bool exportShotKeyframes(const std::string&, const std::vector<ShotRecord>&) { return false; }
