#pragma once
// Shot keyframes as JPEG images in "<base>_Shot_Keyframes/shot<K>_<d>.jpg".
#include <string>
#include <vector>

#include "output/keyframe_images.h"
#include "records/shot_record.h"

namespace shotscene_internal {

// The 0-based position of the frame the image of keyframe number k shows.
inline int shotKeyframePosition(int keyframeNumber) { return keyframeNumber - 1; }

// The shot keyframe folder of results named from the base path (result_names.h).
std::string shotKeyframeFolder(const std::string& base);

// Names every keyframe image of the shots in the folder, by the frame it shows.
void nameShotKeyframeImages(const std::string& folder, const std::vector<ShotRecord>& shots,
                            PendingImages& images);

}  // namespace shotscene_internal
