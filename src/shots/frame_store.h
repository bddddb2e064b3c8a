#pragma once
// What a run keeps of its decoded frames once the pair scores are made, so
// that no later stage reads the video again: the window samples and colour
// counts of every frame, and the features of the frames that may end a
// gradual transition. Frames are numbered by 0-based decoding position.
#include <map>
#include <memory>
#include <vector>

#include "scenes/keyframe_signatures.h"
#include "shots/frame_similarity.h"
#include "shots/window_samples.h"

using SharedFeatures = std::shared_ptr<const FrameFeatures>;

struct FrameStore {
  WindowGeometry geometry;
  std::vector<WindowSamples> samples;           // one per frame
  std::vector<SignatureCounts> colourCounts;    // one per frame
  std::map<int, SharedFeatures> features;       // only where a boundary may fall
  // True when the transition check's own reduction (factors held as floats)
  // gives the very image the pair measure reduced, so its features serve.
  bool pairFeaturesServeBoundaries = false;
};

// Whether reducing a frame of this size by the float-held factor gives the
// same pixels as by the double one (the coefficient tables agree).
bool floatFactorReducesAlike(int width, int height, double scale);
