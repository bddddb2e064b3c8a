#pragma once
// What a phase tells run control when some of its result files or folders
// could not be written but the run can go on: the later phases still write
// theirs, and the run then ends with "Can not write result files".
constexpr int kResultsIncomplete = -5;
