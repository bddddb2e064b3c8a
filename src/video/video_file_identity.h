#pragma once
// Which file a video path leads to, and in what state: told by its device,
// inode, size, modification time and the inode's change time (which no user
// can set back), so that a run notices a video replaced or rewritten between
// two of its passes over it, also one whose size and time were put back.
#include <sys/types.h>

#include <ctime>
#include <string>

namespace shotscene_internal {

struct VideoFileIdentity {
  bool known = false;  // false: the path could not be looked up
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};

// The identity of the file the path leads to (a link is followed: the video may be one).
VideoFileIdentity videoFileIdentity(const std::string& videoPath);

// The identity of the file an open descriptor reads.
VideoFileIdentity openFileIdentity(int fd);

bool sameVideoFile(const VideoFileIdentity& a, const VideoFileIdentity& b);

}  // namespace shotscene_internal
