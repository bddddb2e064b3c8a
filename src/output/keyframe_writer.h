#pragma once
// Keyframes of a video written as JPEG images, in one forward pass.
#include <map>
#include <string>
#include <vector>

// fileNamesAt: 0-based frame position -> the image files that show it.
// Returns true when any position could not be read; its files are left out.
bool writeFramesAsImages(const std::string& videoPath,
                         const std::map<int, std::vector<std::string>>& fileNamesAt);
