#pragma once
// Scene keyframes as JPEG images in "<base>_Scene_Keyframes/scene<N>_<i>.jpg".
#include <string>
#include <vector>

#include "output/keyframe_images.h"
#include "records/scene_image.h"

namespace shotscene_internal {

// The scene keyframe folder of results named from the base path (result_names.h).
std::string sceneKeyframeFolder(const std::string& base);

// Names each image, shown by the frame at its framePosition.
void nameSceneKeyframeImages(const std::string& folder, const std::vector<SceneImage>& images,
                             PendingImages& fileNamesAt);

}  // namespace shotscene_internal
