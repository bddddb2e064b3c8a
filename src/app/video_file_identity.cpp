/*
 * Takes a file's status from the system and compares two such readings field by field.
 */
#include "app/video_file_identity.h"

#include <sys/stat.h>

VideoFileIdentity videoFileIdentity(const std::string& videoPath) {
  VideoFileIdentity identity;
  struct stat status;
  // A failed lookup leaves known false and the other fields at their defaults.
  if (stat(videoPath.c_str(), &status) != 0) return identity;
  identity.known = true;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  identity.modified = status.st_mtim;
  return identity;
}

bool sameVideoFile(const VideoFileIdentity& a, const VideoFileIdentity& b) {
  if (a.known != b.known) return false;
  // Two failed lookups count as the same; otherwise all fields must agree, down to the
  // nanoseconds.
  return !a.known || (a.device == b.device && a.inode == b.inode && a.size == b.size &&
                      a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec);
}
