#pragma once
// When each frame of the video is shown: the presentation times of the first
// video stream's frames, in presentation order, in seconds from the start of
// the file as ffmpeg's input seek counts them. Read from the container's
// packets, without decoding.
#include <string>
#include <vector>

// Empty when the video cannot be opened or its packets carry no times (a raw
// elementary stream); then only the frame rate tells the times.
std::vector<double> framePresentationSeconds(const std::string& videoPath);
