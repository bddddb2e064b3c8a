#include "output/shot_keyframes.h"

#include "output/keyframe_image_names.h"

namespace shotscene_internal {

std::string shotKeyframeFolder(const std::string& base) { return base + "_Shot_Keyframes"; }

void nameShotKeyframeImages(const std::string& folder, const std::vector<ShotRecord>& shots,
                            PendingImages& fileNamesAt) {
  // Keyframe numbers are 1-based: the image of keyframe k is the frame at 0-based k - 1.
  for (std::size_t c = 0; c < shots.size(); ++c) {
    const int keyframes[] = {shots[c].keyframe1, shots[c].keyframe2, shots[c].keyframe3};
    for (int d = 1; d <= 3; ++d) {
      fileNamesAt[shotKeyframePosition(keyframes[d - 1])].push_back(folder + "/shot" + numberToText(static_cast<int>(c) + 1) +
                                                  "_" + numberToText(d) + ".jpg");
    }
  }
}

}  // namespace shotscene_internal
