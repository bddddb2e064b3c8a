#pragma once
// Scene keyframes as JPEG images in "<base>_Scene_Keyframes/scene<N>_<i>.jpg".
#include <string>
#include <vector>

#include "output/keyframe_writer.h"

struct SceneImage {
  int frameNumber;  // the keyframe number itself, the frame its colour signature describes
  int sceneNumber;  // 1-based
  int imageNumber;  // 1-based within the scene
};

// The scene keyframe folder of a video.
std::string sceneKeyframeFolder(const std::string& videoPath);

// Names each image, shown by the frame at 0-based position frameNumber.
void nameSceneKeyframeImages(const std::string& folder, const std::vector<SceneImage>& images,
                             PendingImages& fileNamesAt);

// Writes each image from the frame at 0-based position frameNumber, all in one
// forward pass, whole or not at all, into a folder that is there. An
// unreadable frame is left out without notice; returns false when an image
// of a readable frame could not be written.
bool exportSceneKeyframes(const std::string& videoPath, const std::string& folder,
                          const std::vector<SceneImage>& images);
