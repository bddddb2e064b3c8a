#pragma once
// Boundary positions + what the decode kept -> the features the transition
// check compares at each of them, reduced as the check reduces frames.
#include <map>
#include <string>
#include <vector>

#include "shots/frame_store.h"

// The pair measure's own features where its reduction is the check's and the
// decode kept them; the rest are reduced again from one forward pass over the
// video. Positions that are not readable frames of the video are left out.
std::map<int, SharedFeatures> boundaryFeatures(const std::string& videoPath, const FrameStore& store,
                                               int frameCount, const std::vector<int>& positions,
                                               bool downscale, float factor);
