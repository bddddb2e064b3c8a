#pragma once
// Result files for the tests, written the way the run writes them (through a
// result set: aside first, then renamed into place) and read back the way a
// reader of the tables would (a stream of numbers).
#include <string>
#include <vector>

#include "records/scene_image.h"
#include "records/shot_row.h"
#include "records/timeline_span.h"

namespace shotscene_internal {

// A temporary name beside a result: same folder, hidden, unique to the
// process and the call, and short whatever the result's name.
std::string temporaryNameBeside(const std::string& path);

// Writes the text under a temporary name and renames it to path; a symbolic
// link at path is replaced, never written through. On failure leaves nothing
// behind (an existing file of that name is untouched) and returns what went
// wrong; an empty text on success.
std::string replaceFile(const std::string& path, const std::string& text);

// The complete rows of a shot table read as a stream of numbers (floats); an
// incomplete last row and anything after the first non-number are dropped.
std::vector<ShotRow> readShotRows(const std::string& fileName);

// The (firstFrame, lastFrame) of every complete record of a scene table, each
// number read as a float; stops at the first item that is not a number. No
// file: no spans.
std::vector<TimelineSpan> readSceneTimes(const std::string& fileName);

// Writes each scene image from the frame at its framePosition, all in one
// forward pass, whole or not at all, into a folder that is there. An
// unreadable frame is left out without notice; returns false when an image
// of a readable frame could not be written.
bool exportSceneKeyframes(const std::string& videoPath, const std::string& folder,
                          const std::vector<SceneImage>& images);

}  // namespace shotscene_internal
