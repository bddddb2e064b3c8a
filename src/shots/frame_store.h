#pragma once
// What a run keeps of its decoded frames once the pair scores are made, so
// that no later stage reads the video again: which frames could be read, the
// window samples and colour counts of the frames where a transition or a
// keyframe may fall, and the features of the frames that may end a gradual
// transition. Frames are numbered by 0-based decoding position.
#include <map>
#include <memory>
#include <vector>

#include "measures/kept_colours.h"
#include "shots/frame_similarity.h"
#include "shots/window_samples.h"

namespace shotscene_internal {

struct FrameStore {
  WindowGeometry geometry;
  KeptColours colours;                      // readableFrames: one flag for every frame
  std::map<int, WindowSamples> samples;     // where the window tests may look
  std::map<int, SharedFeatures> features;   // only where a boundary may fall
  // True when the transition check's own reduction (factors held as floats)
  // gives the very image the pair measure reduced, so its features serve.
  bool pairFeaturesServeBoundaries = false;
};

// Whether the frame at a 0-based position was decoded and could be read.
bool frameReadable(const FrameStore& store, int position);

// Whether reducing a frame of this size by the float-held factor gives the
// same pixels as by the double one (the coefficient tables agree).
bool floatFactorReducesAlike(int width, int height, double scale);

}  // namespace shotscene_internal
