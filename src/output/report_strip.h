#pragma once
// The report's overview strip: one SVG of the whole video with the scenes as
// bands, the shots as blocks, the smoothed similarity below them with a mark
// for every boundary, candidate, flash and drop that is no cut, the scene
// vote at every shot border, and a time axis.
#include <string>
#include <vector>

#include "output/report_boundaries.h"
#include "records/analysis_record.h"
#include "records/scene_record.h"
#include "records/scene_votes.h"

namespace shotscene_internal {

// Where a frame count from the start lies on the strip, and when.
struct StripScale {
  int frameCount = 1;
  float frameRate = 25;
  // Seconds from the first frame's time at each frame edge: edge k is the
  // start of 0-based frame k, edge frameCount the end of the last. Empty:
  // every frame keeps to frameRate.
  std::vector<double> edgeSeconds;
  // Percent of the strip's width, "12.345%".
  std::string at(double frames) const;
  std::string width(double frames) const;
  // When the frame edge is shown, and the frame edge (fractional) shown at a time.
  double seconds(int edge) const;
  double edgeAt(double seconds) const;
  // How long 1-based frames first to last are shown.
  double spanSeconds(int firstFrame, int lastFrame) const;
};

// The scale of a run's video, at each frame's own time when edgeSeconds has
// an edge for every frame and the end (otherwise at its rate): a record
// without frames or rate still gets one.
StripScale stripScale(const AnalysisRecord& analysis, const std::vector<double>& edgeSeconds);

// The strip's section with its legend. Marks carry data-pair (0-based pair
// index) or data-frame (0-based position); bands and blocks data-scene and
// data-shot (1-based numbers) and data-start (seconds).
std::string overviewStrip(const AnalysisRecord& analysis, const std::vector<SceneRecord>& scenes,
                          const std::vector<Candidate>& candidates, const SceneVotes& votes,
                          const StripScale& scale);

}  // namespace shotscene_internal
