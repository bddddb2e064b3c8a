/*
 * Tests the name's length, then the folder, then whatever already sits at the path, and returns
 * the first refusal, in the system's own error words where they fit. An empty problem means no
 * objection.
 */
#include "output/export_targets.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

ExportProblem checkExportTarget(const std::string& path, TargetKind kind) {
  const fs::path target(path);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  // Zero or less means no limit was reported, so NAME_MAX serves.
  if (nameMax <= 0) nameMax = NAME_MAX;
  if (static_cast<long>(target.filename().string().size()) > nameMax) {
    return {path, std::strerror(ENAMETOOLONG)};
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) return {folder, std::strerror(errno)};
  struct stat status {};
  // lstat looks at a link itself, so a dangling one is caught too; nothing there at all is the
  // good case.
  if (lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return {path, std::strerror(errno)};
  }
  // Worded as the run's own results are refused.
  if (S_ISLNK(status.st_mode)) return {path, "a symbolic link, not followed"};
  if (kind == TargetKind::folder) {
    return S_ISDIR(status.st_mode) ? ExportProblem{} : ExportProblem{path, std::strerror(ENOTDIR)};
  }
  if (S_ISDIR(status.st_mode)) return {path, std::strerror(EISDIR)};
  if (!S_ISREG(status.st_mode)) return {path, "not a regular file"};
  return {};
}
