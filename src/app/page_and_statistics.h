#pragma once
// The report's page, the statistics file and the transitions table as results of a run, staged with
// its tables, timelines and images and put in place with them.
#include <functional>
#include <string>
#include <vector>

#include "app/run_control.h"
#include "output/result_set.h"

namespace shotscene_internal {

// The names they take under base, in the order they are staged.
std::vector<std::string> moreResultFiles(const std::string& base, const MoreResults& more);

// Stages each one asked for. The page takes its thumbnails from the video in
// one more pass (ended early when stop becomes true), which tells how the
// video stood: the page is staged only when it was the file analysed.
VideoStanding stageMoreResults(const RunAnalysis& found, const std::string& base, const MoreResults& more,
                               ResultSet& results, const std::function<bool()>& stop);

}  // namespace shotscene_internal
