#pragma once
// Shot keyframes as JPEG images in "<base>_Shot_Keyframes/shot<K>_<d>.jpg".
#include <string>
#include <vector>

#include "output/keyframe_writer.h"
#include "records/shot_record.h"

// Makes the folder, removes an earlier run's images and names every keyframe
// image of the shots; false when the folder could not be made.
bool nameShotKeyframeImages(const std::string& videoPath, const std::vector<ShotRecord>& shots,
                            PendingImages& images);
