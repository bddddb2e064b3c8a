#pragma once
// The scene table "<base>_scenes.txt" (seven numbers per scene) and the scene
// timeline "<base>_scenes.srt" built from it.
#include <string>
#include <vector>

#include "output/subtitle_timeline.h"
#include "scenes/scene_record.h"

// Records "%d %d %d %d %d %d %d" one per line, with no line end after the
// last one; no scene gives an empty file. Returns false when not all written.
bool writeSceneTable(const std::string& fileName, const std::vector<SceneRecord>& scenes);

// The (firstFrame, lastFrame) of every complete record, each number read as a
// float; stops at the first item that is not a number. No file: no spans.
std::vector<TimelineSpan> readSceneTimes(const std::string& fileName);

// The table's name with ".srt" in place of its last four characters.
std::string sceneTimelineName(const std::string& sceneTableName);

// Reads the table back and writes its timeline, labelled "Scene".
void writeSceneTimeline(const std::string& sceneTableName, float fps);
