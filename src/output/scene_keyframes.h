#pragma once
// Scene keyframes as JPEG images in "<base>_Scene_Keyframes/scene<N>_<i>.jpg".
#include <string>

#include <opencv2/videoio.hpp>

// Writes the frame at 0-based position frameNumber (the keyframe number
// itself, the frame its colour signature describes) as
// folder/scene<sceneNumber>_<imageNumber>.jpg. An unreadable frame is left
// out without notice.
void exportSceneKeyframe(cv::VideoCapture& capture, int frameNumber, const std::string& folder,
                         int imageNumber, int sceneNumber);
