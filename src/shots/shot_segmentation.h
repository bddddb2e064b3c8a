#pragma once
// The shot side of a run: video -> "<base>_shots.txt" and "<base>_shots.srt"
// (and, asked for, the shot keyframe images).
#include <string>
#include <vector>

#include "output/keyframe_writer.h"
#include "records/run_outcome.h"
#include "scenes/keyframe_signatures.h"

struct AnalysisRecord;  // declared in records/analysis_record.h
struct RunProgress;     // declared in records/run_progress.h

// completed when the shots were found and written; videoUnusable (after printing
// "Can not load video file") when the video cannot be opened or decoded or
// its frame rate is not usable; resultsNotWritten (after printing "Can not
// write result files") when the shot table cannot be written next to the video.
// colours, when given, receives what the decode kept of the frames' colours,
// from which the scene side takes its keyframe signatures.
// laterImages, when given, receives the shot keyframe images to be written in
// the run's one pass over the video instead of writing them now.
// record, when given, receives the curve, cuts, flashes, candidates with
// their verdicts and the shots, for showing why each boundary is where it is.
// progress, when given, follows the decode and counts the frames read again.
RunOutcome runShotSegmentation(const std::string& videoPath, bool shotKeyframes,
                               KeptColours* colours = nullptr,
                               PendingImages* laterImages = nullptr,
                               AnalysisRecord* record = nullptr,
                               RunProgress* progress = nullptr);
