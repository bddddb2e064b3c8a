#pragma once
// The scene phase: shot table + signatures + video -> scenes. 10 000 linking
// trials vote on where scenes start, borders go where the votes are high
// enough, and every scene is written to "<base>_scenes.txt" and
// "<base>_scenes.srt" (and, asked for, as images in "<base>_Scene_Keyframes").
#include <string>
#include <vector>

#include "output/keyframe_writer.h"
#include "records/run_outcome.h"
#include "scenes/keyframe_signatures.h"

// The whole scene side of a run after the signatures. The last scene ends
// where the shot table ends. Writes every result it can; completed when all
// were written, resultsIncomplete when a file, the folder or an image was
// not, videoUnusable (writing nothing) when the video can no longer be opened.
// laterImages, when given, receives the scene images to be written in the
// run's one pass over the video instead of writing them now.
RunOutcome runSceneSegmentation(const std::string& videoPath,
                                const std::vector<KeyframeSignature>& signatures, bool sceneKeyframes,
                                PendingImages* laterImages = nullptr);
