#include "output/folder_entries.h"

#include <dirent.h>
#include <unistd.h>

namespace shotscene_internal {

std::vector<std::string> folderEntryNames(int folderFd) {
  std::vector<std::string> names;
  const int copy = dup(folderFd);
  if (copy < 0) return names;
  DIR* folder = fdopendir(copy);
  if (folder == nullptr) {
    close(copy);
    return names;
  }
  // The copy shares the folder's read position with every earlier listing.
  rewinddir(folder);
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(folder);
  return names;
}

}  // namespace shotscene_internal
