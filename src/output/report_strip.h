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

// Where a frame count from the start lies on the strip, and when.
struct StripScale {
  int frameCount = 1;
  float frameRate = 25;
  // Percent of the strip's width, "12.345%".
  std::string at(double frames) const;
  std::string width(double frames) const;
  double seconds(double frames) const { return frames / frameRate; }
};

// The scale of a run's video: a record without frames or rate still gets one.
StripScale stripScale(const AnalysisRecord& analysis);

// The strip's section with its legend. Marks carry data-pair (0-based pair
// index) or data-frame (0-based position); bands and blocks data-scene and
// data-shot (1-based numbers) and data-start (seconds).
std::string overviewStrip(const AnalysisRecord& analysis, const std::vector<SceneRecord>& scenes,
                          const std::vector<Candidate>& candidates, const SceneVotes& votes,
                          const StripScale& scale);
