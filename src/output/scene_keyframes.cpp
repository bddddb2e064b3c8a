#include "output/scene_keyframes.h"

#include "output/result_folders.h"

std::string sceneKeyframeFolder(const std::string& base) { return base + "_Scene_Keyframes"; }

void nameSceneKeyframeImages(const std::string& folder, const std::vector<SceneImage>& images,
                             PendingImages& fileNamesAt) {
  for (const SceneImage& image : images) {
    fileNamesAt[image.framePosition].push_back(folder + "/scene" + numberToText(image.sceneNumber) + "_" +
                                             numberToText(image.imageNumber) + ".jpg");
  }
}

bool exportSceneKeyframes(const std::string& videoPath, const std::string& folder,
                          const std::vector<SceneImage>& images) {
  PendingImages fileNamesAt;
  nameSceneKeyframeImages(folder, images, fileNamesAt);
  ResultSet results;
  writeFramesAsImages(videoAsItIsNow(videoPath), fileNamesAt, results);
  return placeResults(results);
}
