/*
 * Takes a stat snapshot of a file, by path or by open descriptor, and compares two of them. Both
 * lookups fill the same fields, so either kind can be checked against the other. A failed lookup
 * gives an unknown identity, not an error.
 */
#include "video/video_file_identity.h"

#include <sys/stat.h>

namespace shotscene_internal {

namespace {

VideoFileIdentity identityOf(const struct stat& status) {
  VideoFileIdentity identity;
  identity.known = true;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  identity.modified = status.st_mtim;
  identity.changed = status.st_ctim;
  return identity;
}

// Writes within the same second differ only in the nanoseconds.
bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

VideoFileIdentity videoFileIdentity(const std::string& videoPath) {
  struct stat status;
  if (stat(videoPath.c_str(), &status) != 0) return {};
  return identityOf(status);
}

VideoFileIdentity openFileIdentity(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return {};
  return identityOf(status);
}

bool sameVideoFile(const VideoFileIdentity& a, const VideoFileIdentity& b) {
  if (a.known != b.known) return false;
  // Two unknown identities count as equal, so a caller that needs the file to exist must test
  // known itself.
  return !a.known || (a.device == b.device && a.inode == b.inode && a.size == b.size &&
                      sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed));
}

}  // namespace shotscene_internal
