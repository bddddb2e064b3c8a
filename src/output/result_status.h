#pragma once
// What a phase tells run control when some of its result files or folders
// could not be written but the run can go on: the later phases still write
// theirs, and the run then ends with "Can not write result files".
constexpr int kResultsIncomplete = -5;

// A phase that had to read the video again and could not open it: the run
// ends with "Can not load video file" rather than results made of nothing.
constexpr int kVideoUnusable = -3;
