#pragma once
// Keyframes of a video encoded as JPEG images, in one forward pass, and
// staged with the other results of the run.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "output/result_set.h"

struct ImagesRead {
  bool videoOpened = true;               // false: the video could not be opened, nothing was read
  std::vector<int> unreadablePositions;  // ascending; their images are left out
};

// 0-based frame position -> the image files that show it.
using PendingImages = std::map<int, std::vector<std::string>>;

// Adds more images to those waiting; two sets may show the same frame.
void addPendingImages(PendingImages& images, const PendingImages& more);

// The images done so far (staged, or left out where the frame cannot be
// read) of all those asked for; told from 0 up to the total, never backwards.
using ImageProgress = std::function<void(long done, long total)>;

// Encodes every readable frame once and stages it under each of its names;
// an image that cannot be encoded or staged is the set's problem. When stop
// becomes true the pass ends early, the later images left out.
ImagesRead writeFramesAsImages(const std::string& videoPath, const PendingImages& fileNamesAt,
                               ResultSet& results, const ImageProgress& progress = {},
                               const std::function<bool()>& stop = {});
