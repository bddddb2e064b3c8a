#pragma once
// Keyframes of a video encoded as JPEG images, in one forward pass, and
// staged with the other results of the run. The same pass counts the colours
// of the frames the scene side describes, and encodes, as drafts, the frames
// whose image names are known only once the scenes are: each frame is
// decoded once, and encoded at most once.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "measures/colour_counts.h"
#include "output/result_set.h"
#include "records/run_stop.h"
#include "video/analysed_video.h"

struct ImagesRead {
  VideoStanding standing = VideoStanding::same;  // other than same: the images are another video's
  std::vector<int> unreadablePositions;          // ascending; their images are left out
};

// 0-based frame position -> the image files that show it.
using PendingImages = std::map<int, std::vector<std::string>>;

// The images done so far (staged, or left out where the frame cannot be
// read) of all those asked for; told from 0 up to the total, never backwards.
using ImageProgress = std::function<void(long done, long total)>;

// Encodes every readable frame once and stages it under each of its names;
// an image that cannot be encoded or staged is the set's problem. When stop
// becomes true the pass ends early, the later images left out.
ImagesRead writeFramesAsImages(const AnalysedVideo& video, const PendingImages& fileNamesAt,
                               ResultSet& results, const ImageProgress& progress = {},
                               const std::function<bool()>& stop = {});

// What the one keyframe pass reads besides the images it names now.
struct KeyframePassRequest {
  PendingImages images;              // named now
  std::vector<int> colourPositions;  // counted for the scene side
  std::vector<int> draftPositions;   // encoded now, named later in draftFolder
  std::string draftFolder;
};

struct KeyframePass {
  ImagesRead read;                          // of every position asked
  std::map<int, SignatureCounts> colours;   // the readable colour positions
  std::map<int, int> drafts;                // position -> its draft in the result set
  std::map<int, std::string> draftFailures; // position -> why its draft could not be written
};

// The pass, on the analysed video. Memory:
// besides the decoder's own pictures, at most 64 MB of decoded pictures wait
// for the workers, each of which holds one picture, its BGR image and its
// JPEG bytes. The pass ends early when stop is asked.
KeyframePass runKeyframePass(const AnalysedVideo& video, const KeyframePassRequest& request,
                             ResultSet& results, const ImageProgress& progress = {},
                             const RunStop* stop = nullptr);

// Names every image of a drafted frame with the draft's bytes and takes it
// out of images; an image whose frame the pass found unreadable is left out
// too, as any image pass leaves it, and one whose draft could not be written
// is the set's problem. What stays in images was not drafted at all.
bool nameDraftedImages(ResultSet& results, const KeyframePass& pass, PendingImages& images);
