#pragma once
// Shot keyframes as JPEG images in "<base>_Shot_Keyframes/shot<K>_<d>.jpg".
#include <string>
#include <vector>

#include "output/keyframe_writer.h"
#include "shots/shot_record.h"

// The shot keyframe folder of a video.
std::string shotKeyframeFolder(const std::string& videoPath);

// Names every keyframe image of the shots, by the frame it shows.
void nameShotKeyframeImages(const std::string& videoPath, const std::vector<ShotRecord>& shots,
                            PendingImages& images);
