#include "output/scene_keyframes.h"

#include <map>

#include "output/keyframe_writer.h"
#include "output/result_folders.h"

bool exportSceneKeyframes(const std::string& videoPath, const std::string& folder,
                          const std::vector<SceneImage>& images) {
  std::map<int, std::vector<std::string>> fileNamesAt;
  for (const SceneImage& image : images) {
    fileNamesAt[image.frameNumber].push_back(folder + "/scene" + numberToText(image.sceneNumber) + "_" +
                                             numberToText(image.imageNumber) + ".jpg");
  }
  return writeFramesAsImages(videoPath, fileNamesAt).allWritten;
}
