#pragma once
// The report's page, the statistics file and the transitions table as results of a run, staged with
// its tables, timelines and images and put in place with them.
#include <functional>
#include <string>
#include <vector>

#include "app/run_control.h"
#include "output/result_set.h"
#include "records/run_outcome.h"

// The names they take under base, in the order they are staged.
std::vector<std::string> moreResultFiles(const std::string& base, const MoreResults& more);

// Stages each one asked for. The page takes its thumbnails from the video in
// one more pass (ended early when stop becomes true): videoUnusable when the
// video cannot be opened, or a frame the analysis read cannot be read now.
RunOutcome stageMoreResults(const RunAnalysis& found, const std::string& base, const MoreResults& more,
                            ResultSet& results, const std::function<bool()>& stop);
