#pragma once
// Folders and file names of the keyframe images.
#include <string>

// Plain decimal digits of a non-negative number, no sign, no padding.
std::string numberToText(int number);

// Creates the folder (and missing parents); an existing folder is fine.
// Returns false when the folder is not there afterwards.
bool makeResultFolder(const std::string& folder);

// Removes the images "<prefix><number>_<number>.jpg" an earlier run left in
// the folder, so that none is taken for this run's; other files stay.
void removeKeyframeImages(const std::string& folder, const std::string& prefix);
