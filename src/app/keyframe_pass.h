#pragma once
// The keyframe pass of a run that writes its images: the frames at the
// keyframes' positions read once, and each handed to the two that want it,
// the colour counts of the keyframe signatures (measures/frame_colours.h)
// and the images (output/keyframe_images.h), each frame encoded at most once.
// Run control composes it beside the decode and the phases after it.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "measures/colour_counts.h"
#include "output/keyframe_images.h"
#include "output/result_set.h"
#include "records/run_progress.h"
#include "records/run_stop.h"
#include "records/shot_record.h"
#include "shots/shot_forecast.h"
#include "video/analysed_video.h"
#include "video/frame_index.h"
#include "video/frame_source.h"

namespace shotscene_internal {

// Read while the decode goes on: as the shot side tells its shots
// (shots/shot_forecast.h), the frames of their keyframes are decoded again
// from the nearest key frame before them (video/frames_again.h) beside the
// decode, and each frame's colours counted and its images drafted, to be
// named once the shots are numbered and the scenes known; the frames of
// shots told only as possible are encoded into memory, within a budget of
// bytes. Whatever the final shots and scenes need beyond that is read once
// the decode has ended.
class KeyframeReading {
 public:
  // shotFolder, sceneFolder: the image folders of the set; empty for images
  // not asked for. index: what the decode records (followFrameIndex).
  // progress, when given, counts the images and the frames read again; stop,
  // when asked, ends every read early. The video outlives the reading.
  KeyframeReading(const AnalysedVideo& video, std::shared_ptr<FrameIndex> index, ResultSet& results,
                  const std::string& shotFolder, const std::string& sceneFolder, RunProgress* progress,
                  const RunStop* stop);
  KeyframeReading(const KeyframeReading&) = delete;
  KeyframeReading& operator=(const KeyframeReading&) = delete;
  ~KeyframeReading();

  // From the thread that follows the pairs, as the shots are told.
  void told(const ForecastShots& shots);
  // The decode has ended: the pass may take the cores it had.
  void decodeEnded();
  // With the final shots: every shot image named (shot_keyframes.h), the
  // colours of every position counted, a scene image drafted of each, the
  // frames no earlier read gave read now; how the video stood to those reads.
  VideoStanding complete(const PendingImages& shotImages, const std::vector<int>& colourPositions);
  std::map<int, SignatureCounts> takeColours();
  // With the scenes: every scene image named, from its draft or from its
  // frame read now; the standing as above.
  VideoStanding nameSceneImages(const PendingImages& sceneImages);
  // Every position a read found unreadable, ascending.
  std::vector<int> unreadablePositions() const;

 private:
  void ask(const std::vector<ShotRecord>& shots, bool settled);
  VideoStanding readAgain(const std::set<int>& positions, bool lastShotsTold);
  void noteImages(long named);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace shotscene_internal
