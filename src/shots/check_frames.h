#pragma once
// What the decode kept + what the transition check will read -> everything it
// reads at hand: the samples and features the decode let go are read again,
// in one forward pass over the video.
#include <map>
#include <optional>
#include <string>

#include "records/run_progress.h"
#include "records/run_stop.h"
#include "shots/frame_store.h"
#include "shots/transition_reads.h"
#include "video/analysed_video.h"

namespace shotscene_internal {

// Adds the missing window samples to the store and returns the features the
// check compares at each boundary position, reduced as the check reduces
// frames: the pair measure's own where its reduction is the check's and the
// decode kept them. Positions that are not readable frames are left out.
// Nothing, with the standing, when the video had to be read again and was
// no longer the one decoded. progress, when given, counts the frames read
// again, and a stop asked ends the reading early.
std::optional<std::map<int, SharedFeatures>> completeCheckFrames(const AnalysedVideo& video, FrameStore& store,
                                                                 const TransitionReads& reads,
                                                                 const FrameReduction& reduction,
                                                                 RunProgress* progress = nullptr,
                                                                 const RunStop* stop = nullptr,
                                                                 VideoStanding* standing = nullptr);

}  // namespace shotscene_internal
