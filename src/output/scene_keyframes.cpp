/*
 * Builds the scene image folder's path and lists each scene image's file path under its frame
 * position.
 */
#include "output/scene_keyframes.h"

#include "output/keyframe_image_names.h"

namespace shotscene_internal {

std::string sceneKeyframeFolder(const std::string& base) { return base + "_Scene_Keyframes"; }

void nameSceneKeyframeImages(const std::string& folder, const std::vector<SceneImage>& images,
                             PendingImages& fileNamesAt) {
  for (const SceneImage& image : images) {
    // Appending keeps every name when several images share a frame; framePosition is used
    // unshifted, unlike the 1-based shot keyframe numbers.
    fileNamesAt[image.framePosition].push_back(folder + "/scene" + numberToText(image.sceneNumber) + "_" +
                                             numberToText(image.imageNumber) + ".jpg");
  }
}

}  // namespace shotscene_internal
