#pragma once
// Names nobody can guess ahead: a link planted at the next temporary name
// would otherwise be met by every run in a shared folder.
#include <string>

namespace shotscene_internal {

// Sixteen lower-case hexadecimal digits from the system's random source.
std::string randomNamePart();

}  // namespace shotscene_internal
