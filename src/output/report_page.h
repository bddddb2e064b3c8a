#pragma once
// The report page "<base>_report.html": one self-contained HTML file showing
// the shots and scenes of a run and why each boundary is where it is.
#include <string>
#include <vector>

#include "output/report_text.h"
#include "output/report_thumbnails.h"
#include "records/analysis_record.h"
#include "records/scene_record.h"
#include "records/scene_votes.h"

namespace shotscene_internal {

struct ReportContent {
  std::string videoFileName;  // the video's file name, as the page names it
  std::string videoPath;      // the video relative to the page's folder: its file name when beside it
  AnalysisRecord analysis;
  // Seconds at each frame edge, from the first frame's time to the end of the
  // last (frameCount + 1 of them), when frames are shown at their own times;
  // empty: every frame keeps to the analysis's rate.
  std::vector<double> frameEdgeSeconds;
  SceneVotes sceneVotes;
  std::vector<SceneRecord> scenes;
  Thumbnails thumbnails;  // shots' middle keyframes and scenes' keyframes, by 0-based position
};

// The whole page. Marks on the strip carry data-pair (0-based pair index),
// shot cards data-shot, scene sections data-scene (1-based numbers).
std::string reportPage(const ReportContent& content);

}  // namespace shotscene_internal
