#pragma once
// Keyframes of a video written as JPEG images, in one forward pass.
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ImagesWritten {
  bool anyUnreadable = false;  // some position could not be read; its files are left out
  bool allWritten = true;      // every image of a readable position was written
  bool videoOpened = true;     // false: the video could not be opened, nothing was read
};

// 0-based frame position -> the image files that show it.
using PendingImages = std::map<int, std::vector<std::string>>;

// Adds more images to those waiting; two sets may show the same frame.
void addPendingImages(PendingImages& images, const PendingImages& more);

// The images done so far (written, or left out where the frame cannot be
// read) of all those asked for; told from 0 up to the total, never backwards.
using ImageProgress = std::function<void(long done, long total)>;

// fileNamesAt: 0-based frame position -> the image files that show it.
ImagesWritten writeFramesAsImages(const std::string& videoPath,
                                  const std::map<int, std::vector<std::string>>& fileNamesAt,
                                  const ImageProgress& progress = {});
