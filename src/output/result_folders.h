#pragma once
// Folders and file names of the keyframe images.
#include <string>

// Plain decimal digits of a non-negative number, no sign, no padding.
std::string numberToText(int number);

// Creates the folder (and missing parents); an existing folder is fine.
// Returns false when the folder is not there afterwards.
bool makeResultFolder(const std::string& folder);
