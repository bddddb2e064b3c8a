#pragma once
// The scene table "<base>_scenes.txt" (seven numbers per scene) and the scene
// timeline "<base>_scenes.srt" of the same scenes.
#include <string>
#include <vector>

#include "output/subtitle_timeline.h"
#include "records/scene_record.h"

namespace shotscene_internal {

// Records "%d %d %d %d %d %d %d" one per line, with no line end after the
// last one; no scene gives an empty text.
std::string sceneTableText(const std::vector<SceneRecord>& scenes);

// One record of the scene table, held as read: frame numbers as floats.
struct SceneRow {
  float firstFrame = 0;
  float lastFrame = 0;
  float keyframes[5] = {0, 0, 0, 0, 0};  // the last two 0 for a scene of one shot
};

// The records of a table that is numbers only, in complete records, to its
// end; false for anything else, or a file that cannot be read.
bool readCompleteSceneRows(const std::string& fileName, std::vector<SceneRow>& rows);

// The table's name with ".srt" in place of its last four characters.
std::string sceneTimelineName(const std::string& sceneTableName);

// The spans of the scenes as a reader of the table reads them back: each
// frame number the float nearest to it.
std::vector<TimelineSpan> sceneTimelineSpans(const std::vector<SceneRecord>& scenes);

}  // namespace shotscene_internal
