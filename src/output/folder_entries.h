#pragma once
// The entries of a folder held open: read through its own descriptor, so a
// link put at the folder's name meanwhile changes nothing.
#include <string>
#include <vector>

namespace shotscene_internal {

// Every entry's name but "." and "..", read in one pass before the caller
// removes any of them.
std::vector<std::string> folderEntryNames(int folderFd);

}  // namespace shotscene_internal
