/*
 * Tests the length of the name, then the permissions of the folder, then what already stands at
 * the path, and returns the first problem found.
 */
#include "output/export_targets.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace shotscene_internal {

namespace fs = std::filesystem;

ExportProblem checkExportTarget(const std::string& path, ResultKind kind) {
  const fs::path target(path);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 when it fails or the folder sets no limit; the constant then serves instead.
  if (nameMax <= 0) nameMax = NAME_MAX;
  if (static_cast<long>(target.filename().string().size()) > nameMax) {
    return {path, std::strerror(ENAMETOOLONG)};
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) return {folder, std::strerror(errno)};
  const std::string standing = resultNameProblem(path, kind);
  if (!standing.empty()) return {path, standing};
  return {};
}

}  // namespace shotscene_internal
