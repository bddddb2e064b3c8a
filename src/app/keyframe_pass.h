#pragma once
// The keyframe pass of a run that writes its images: the frames at the
// keyframes' positions read once, and each handed to the two that want it,
// the colour counts of the keyframe signatures (measures/frame_colours.h)
// and the images (output/keyframe_images.h), each frame encoded at most once.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "measures/colour_counts.h"
#include "output/keyframe_images.h"
#include "output/result_set.h"
#include "records/run_progress.h"
#include "video/frame_source.h"

// What the one keyframe pass reads besides the images it names now.
struct KeyframePassRequest {
  PendingImages images;              // named now
  std::vector<int> colourPositions;  // counted for the scene side
  std::vector<int> draftPositions;   // encoded now, named later in draftFolder
  std::string draftFolder;
};

struct KeyframePass {
  ImagesRead read;                         // of every position asked
  std::map<int, SignatureCounts> colours;  // the readable colour positions
  std::shared_ptr<KeyframeImages> images;  // the drafts, for their names
};

// The pass, on the video opened again as the analysis opened it. Memory:
// besides the decoder's own pictures, at most 64 MB of decoded pictures wait
// for the workers, each of which holds one picture, its BGR image and its
// JPEG bytes. run, when given, counts the pass's CPU time by stage, and the
// pass ends early when run is asked to stop.
KeyframePass runKeyframePass(const VideoOpening& opening, const KeyframePassRequest& request,
                             ResultSet& results, const ImageProgress& progress = {},
                             RunProgress* run = nullptr);

// Names every image of a drafted frame with the draft's bytes and takes it
// out of images; an image whose frame the pass found unreadable is left out
// too, as any image pass leaves it, and one whose draft could not be written
// is the set's problem. What stays in images was not drafted at all.
bool nameDraftedImages(const KeyframePass& pass, PendingImages& images);
