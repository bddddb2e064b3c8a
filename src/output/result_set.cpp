#include "output/result_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "output/folder_entries.h"
#include "output/random_name.h"
#include "output/result_folders.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTemporaryStart = ".shotscene-";
constexpr const char* kTemporaryEnd = ".tmp";
constexpr const char* kLockEnd = ".lock";
// A program's folder of the set: named apart from temporary files, so that
// no other program's temporary folder is ever taken for one.
constexpr const char* kWorkFolderEnd = ".work";
// A temporary of ours this old was left by a run that was killed: a live run
// places its files within the minutes of its last pass over the video.
constexpr std::time_t kAbandonedSeconds = 24 * 60 * 60;
constexpr std::size_t kNoFolder = static_cast<std::size_t>(-1);

constexpr int kTemporaryTries = 64;

std::mutex temporarySourceLock;
std::function<std::string()> temporarySource;

// "." + "shotscene-<process>-<random hexadecimal>" + the ending.
bool madeName(const std::string& name, const char* ending) {
  const std::string start = kTemporaryStart;
  const std::string end = ending;
  if (name.size() <= start.size() + end.size() || name.compare(0, start.size(), start) != 0 ||
      name.compare(name.size() - end.size(), end.size(), end) != 0) {
    return false;
  }
  const std::string middle = name.substr(start.size(), name.size() - start.size() - end.size());
  const std::size_t dash = middle.find('-');
  const auto all = [](const std::string& text, const char* chars) {
    return !text.empty() && text.find_first_not_of(chars) == std::string::npos;
  };
  return dash != std::string::npos && all(middle.substr(0, dash), "0123456789") &&
         all(middle.substr(dash + 1), "0123456789abcdef");
}

// A fresh name of that form, drawn at random so that no one can plant a link at it beforehand.
std::string freshName(const char* ending) {
  return kTemporaryStart + std::to_string(static_cast<long>(getpid())) + "-" + randomNamePart() + ending;
}

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

bool setProblem(ResultSet& set, const std::string& path, const std::string& reason) {
  if (!set.problem) set.problem = ResultProblem{path, reason};
  return false;
}

bool setProblem(ResultSet& set, const std::string& path, int error) {
  return setProblem(set, path, std::strerror(error));
}

std::size_t findFolder(const ResultSet& set, const std::string& path) {
  for (std::size_t f = 0; f < set.folders.size(); ++f) {
    if (set.folders[f].path == path) return f;
  }
  return kNoFolder;
}

// A folder that holds results, reached by the path as the user gave it.
std::size_t openFolder(ResultSet& set, const std::string& path, const std::string& resultPath) {
  const std::size_t known = findFolder(set, path);
  if (known != kNoFolder) return known;
  const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    setProblem(set, resultPath, errno);
    return kNoFolder;
  }
  ResultFolder folder;
  folder.path = path;
  folder.fd = fd;
  set.folders.push_back(folder);
  return set.folders.size() - 1;
}

// Writes the bytes as a new file; 0 or the error.
int writeNewFile(int folderFd, const std::string& name, const std::string& bytes) {
  const int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = 0;
  for (std::size_t done = 0; done < bytes.size() && error == 0;) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno != EINTR) error = errno;
    if (wrote > 0) done += static_cast<std::size_t>(wrote);
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) unlinkat(folderFd, name.c_str(), 0);
  return error;
}

// Writes the bytes as a new file under a fresh temporary name, another one
// while the name is taken (a link planted there is never met twice): 0 or
// the error, *name the last name tried.
int writeNewTemporary(int folderFd, const std::string& bytes, std::string* name) {
  int error = EEXIST;
  for (int attempt = 0; attempt < kTemporaryTries && error == EEXIST; ++attempt) {
    *name = temporaryResultName();
    error = writeNewFile(folderFd, *name, bytes);
  }
  return error;
}

// The path a temporary of a folder is told by, for a failure that concerns it alone.
std::string temporaryPath(const ResultSet& set, std::size_t folder, const std::string& name) {
  const std::string& path = set.folders[folder].path;
  return path.empty() ? name : (fs::path(path) / name).string();
}

// A folder takes new files when one can be made and removed there.
bool takesNewFiles(ResultSet& set, std::size_t folder, const std::string& resultPath) {
  const int fd = set.folders[folder].fd;
  std::string probe;
  const int error = writeNewTemporary(fd, "", &probe);
  if (error == EEXIST) return setProblem(set, temporaryPath(set, folder, probe), error);
  if (error != 0) return setProblem(set, resultPath, error);
  if (unlinkat(fd, probe.c_str(), 0) != 0) return setProblem(set, resultPath, errno);
  return true;
}

// A program's folder of the set: what the program and the set put there, then the folder.
void removeWorkFolder(int parentFd, const std::string& name) {
  const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    for (const std::string& entry : folderEntryNames(fd)) unlinkat(fd, entry.c_str(), 0);
    close(fd);
  }
  unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// What killed runs left: temporary files, and the folders of their programs.
void removeAbandonedTemporaries(int folderFd) {
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : folderEntryNames(folderFd)) {
    struct stat status;
    if (fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        now - status.st_mtime <= kAbandonedSeconds) {
      continue;
    }
    if (S_ISREG(status.st_mode) && isTemporaryResultName(name)) unlinkat(folderFd, name.c_str(), 0);
    if (S_ISDIR(status.st_mode) && madeName(name, kWorkFolderEnd)) removeWorkFolder(folderFd, name);
  }
}

enum class NameKind { file, folder };

// Whatever stands at the name may be replaced by a file (or used as a folder).
bool nameUsable(ResultSet& set, const std::string& path, NameKind kind) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return errno == ENOENT || setProblem(set, path, errno);
  if (S_ISLNK(status.st_mode)) return setProblem(set, path, "a symbolic link, not followed");
  if (kind == NameKind::folder) return S_ISDIR(status.st_mode) || setProblem(set, path, ENOTDIR);
  if (S_ISDIR(status.st_mode)) return setProblem(set, path, EISDIR);
  return S_ISREG(status.st_mode) || setProblem(set, path, "not a regular file");
}

bool openImageFolder(ResultSet& set, const ImageFolderRequest& request) {
  const std::size_t parent = openFolder(set, folderOf(request.path), request.path);
  if (parent == kNoFolder) return false;
  const int parentFd = set.folders[parent].fd;
  const std::string name = nameOf(request.path);
  bool created = false;
  if (mkdirat(parentFd, name.c_str(), 0777) == 0) {
    created = true;
  } else if (errno != EEXIST) {
    return setProblem(set, request.path, errno);
  }
  const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat status;
    if (fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
      return setProblem(set, request.path, "a symbolic link, not followed");
    }
    return setProblem(set, request.path, error);
  }
  ResultFolder folder;
  folder.path = request.path;
  folder.fd = fd;
  folder.created = created;
  folder.imagePrefix = request.imagePrefix;
  set.folders.push_back(folder);
  return takesNewFiles(set, set.folders.size() - 1, request.path);
}

// Images of the folder's prefix that the set does not name, left by an earlier run.
void removeEarlierImages(const ResultSet& set, std::size_t folder) {
  const ResultFolder& images = set.folders[folder];
  std::set<std::string> kept;
  for (const StagedResult& result : set.staged) {
    if (result.folder == folder) kept.insert(nameOf(result.path));
  }
  for (const std::string& name : folderEntryNames(images.fd)) {
    struct stat status;
    if (isKeyframeImageName(name, images.imagePrefix) && kept.count(name) == 0 &&
        fstatat(images.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
      unlinkat(images.fd, name.c_str(), 0);
    }
  }
}

}  // namespace

ResultSet::~ResultSet() {
  bool anyPlaced = placed;
  for (const StagedResult& result : staged) {
    if (result.placed) {
      anyPlaced = true;
    } else if (!result.temporary.empty()) {
      unlinkat(folders[result.folder].fd, result.temporary.c_str(), 0);
    }
    if (!result.workFolder.empty()) removeWorkFolder(folders[result.folder].fd, result.workFolder);
  }
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    close(folder->fd);
    // Only an empty folder goes; a link put in its place is no folder and stays.
    if (folder->created && !anyPlaced) rmdir(folder->path.c_str());
  }
}

std::string temporaryResultName() {
  {
    std::lock_guard<std::mutex> hold(temporarySourceLock);
    if (temporarySource) return temporarySource();
  }
  return freshName(kTemporaryEnd);
}

void setTemporaryNameSource(std::function<std::string()> source) {
  std::lock_guard<std::mutex> hold(temporarySourceLock);
  temporarySource = std::move(source);
}

bool isTemporaryResultName(const std::string& name) {
  const std::string start = kTemporaryStart;
  const std::string lock = kLockEnd;
  // A placing lock: ".shotscene-<16 hexadecimal digits>.lock".
  if (name.size() == start.size() + 16 + lock.size() && name.compare(0, start.size(), start) == 0 &&
      name.compare(name.size() - lock.size(), lock.size(), lock) == 0 &&
      name.substr(start.size(), 16).find_first_not_of("0123456789abcdef") == std::string::npos) {
    return true;
  }
  return madeName(name, kTemporaryEnd);
}

bool prepareResults(ResultSet& set, const std::vector<std::string>& files,
                    const std::vector<ImageFolderRequest>& imageFolders) {
  if (!files.empty()) set.namingResult = files.front();
  for (const std::string& file : files) {
    if (!nameUsable(set, file, NameKind::file)) return false;
  }
  for (const ImageFolderRequest& folder : imageFolders) {
    if (!nameUsable(set, folder.path, NameKind::folder)) return false;
  }
  for (const std::string& file : files) {
    if (findFolder(set, folderOf(file)) != kNoFolder) continue;
    const std::size_t folder = openFolder(set, folderOf(file), file);
    if (folder == kNoFolder || !takesNewFiles(set, folder, file)) return false;
  }
  for (const ImageFolderRequest& folder : imageFolders) {
    if (!openImageFolder(set, folder)) return false;
  }
  for (const ResultFolder& folder : set.folders) removeAbandonedTemporaries(folder.fd);
  return true;
}

namespace {

// The set's record of path, written aside as temporary in folder: staged or
// named again, the later bytes are the result. Called with the set's lock held.
bool keepStaged(ResultSet& set, const std::string& path, std::size_t folder, const std::string& temporary,
                const std::string& workFolder = "") {
  for (StagedResult& result : set.staged) {
    if (result.path == path) {
      unlinkat(set.folders[folder].fd, result.temporary.c_str(), 0);
      if (!result.workFolder.empty()) removeWorkFolder(set.folders[folder].fd, result.workFolder);
      result.temporary = temporary;
      result.workFolder = workFolder;
      return true;
    }
  }
  StagedResult result;
  result.path = path;
  result.folder = folder;
  result.temporary = temporary;
  result.workFolder = workFolder;
  set.staged.push_back(result);
  return true;
}

// The one file a program writes in its folder of the set.
constexpr const char* kProgramsResult = "result";

}  // namespace

bool stageResult(ResultSet& set, const std::string& path, const std::string& bytes) {
  int folderFd = -1;
  std::size_t folder = kNoFolder;
  {
    std::lock_guard<std::mutex> hold(set.lock);
    if (set.problem) return false;
    folder = openFolder(set, folderOf(path), path);
    if (folder == kNoFolder) return false;
    folderFd = set.folders[folder].fd;
  }
  std::string temporary;
  const int error = writeNewTemporary(folderFd, bytes, &temporary);
  std::lock_guard<std::mutex> hold(set.lock);
  if (error == EEXIST) return setProblem(set, temporaryPath(set, folder, temporary), error);
  if (error != 0) return setProblem(set, path, error);
  return keepStaged(set, path, folder, temporary);
}

bool failResult(ResultSet& set, const std::string& path, const std::string& reason) {
  std::lock_guard<std::mutex> hold(set.lock);
  return setProblem(set, path, reason);
}

std::string stageForProgram(ResultSet& set, const std::string& path) {
  std::lock_guard<std::mutex> hold(set.lock);
  if (set.problem) return "";
  const std::size_t folder = openFolder(set, folderOf(path), path);
  if (folder == kNoFolder) return "";
  const int fd = set.folders[folder].fd;
  // A killed export leaves its program's folder behind; the next one here takes it away.
  removeAbandonedTemporaries(fd);
  // A name found taken (a link planted there) is passed over for another.
  std::string work;
  int error = EEXIST;
  for (int attempt = 0; attempt < kTemporaryTries && error == EEXIST; ++attempt) {
    // Drawn as a temporary's name is, so that one source of names serves both.
    work = temporaryResultName();
    work.replace(work.size() - std::string(kTemporaryEnd).size(), std::string::npos, kWorkFolderEnd);
    error = mkdirat(fd, work.c_str(), 0700) == 0 ? 0 : errno;
  }
  if (error != 0) {
    setProblem(set, error == EEXIST ? temporaryPath(set, folder, work) : path, error);
    return "";
  }
  const std::string made = work + "/" + kProgramsResult;
  keepStaged(set, path, folder, made, work);
  const std::string& folderPath = set.folders[folder].path;
  return folderPath.empty() ? made : folderPath + "/" + made;
}

int stageDraft(ResultSet& set, const std::string& folderPath, const std::string& bytes, std::string* reason) {
  int folderFd = -1;
  std::size_t folder = kNoFolder;
  {
    std::lock_guard<std::mutex> hold(set.lock);
    if (set.problem) {
      *reason = "not written: the set has failed";
      return -1;
    }
    folder = findFolder(set, folderPath);
    if (folder == kNoFolder) {
      *reason = "no folder of the set";
      return -1;
    }
    folderFd = set.folders[folder].fd;
  }
  std::string temporary;
  const int error = writeNewTemporary(folderFd, bytes, &temporary);
  std::lock_guard<std::mutex> hold(set.lock);
  if (error != 0) {
    *reason = error == EEXIST ? temporary + ": " + std::strerror(error) : std::strerror(error);
    return -1;
  }
  StagedResult draft;
  draft.folder = folder;
  draft.temporary = temporary;
  set.staged.push_back(draft);
  return static_cast<int>(set.staged.size()) - 1;
}

namespace {

// A further temporary with the draft's bytes under a fresh name: a link to
// them, or a copy where the folder takes no links. 0 or the error, *to the
// last name tried.
int duplicateTemporary(int folderFd, const std::string& from, std::string* to) {
  int linked = EEXIST;
  for (int attempt = 0; attempt < kTemporaryTries && linked == EEXIST; ++attempt) {
    *to = temporaryResultName();
    linked = linkat(folderFd, from.c_str(), folderFd, to->c_str(), 0) == 0 ? 0 : errno;
  }
  if (linked == 0 || linked == EEXIST) return linked;
  const int in = openat(folderFd, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return errno;
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = got < 0 ? errno : 0;
      close(in);
      if (error != 0) return error;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return writeNewTemporary(folderFd, bytes, to);
}

}  // namespace

bool nameDraft(ResultSet& set, int draft, const std::string& path) {
  std::lock_guard<std::mutex> hold(set.lock);
  if (set.problem) return false;
  if (draft < 0 || static_cast<std::size_t>(draft) >= set.staged.size()) {
    return setProblem(set, path, "was never drafted");
  }
  const std::size_t folder = set.staged[draft].folder;
  if (set.folders[folder].path != folderOf(path)) return setProblem(set, path, "not in its draft's folder");
  std::size_t named = kNoFolder;
  for (std::size_t r = 0; r < set.staged.size(); ++r) {
    if (set.staged[r].path == path) named = r;
  }
  if (set.staged[draft].path.empty() && named == kNoFolder) {
    set.staged[draft].path = path;
    return true;
  }
  const int fd = set.folders[folder].fd;
  std::string temporary;
  const int error = duplicateTemporary(fd, set.staged[draft].temporary, &temporary);
  if (error == EEXIST) return setProblem(set, temporaryPath(set, folder, temporary), error);
  if (error != 0) return setProblem(set, path, error);
  return keepStaged(set, path, folder, temporary);
}

namespace {

constexpr auto kLockPoll = std::chrono::milliseconds(20);

// The lock of one naming result: ".shotscene-<hash of its name>.lock" in its
// folder, short whatever the name.
std::string lockName(const std::string& namingResult) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : nameOf(namingResult)) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return kTemporaryStart + std::string(text) + kLockEnd;
}

// Held while a set is placed; the file goes when it is let go, so nothing
// stays behind. A lock taken on a file that was removed or replaced under
// its name meanwhile is no lock: it is taken again on the name's file.
class PlacingLock {
 public:
  PlacingLock(int folderFd, std::string name) : folderFd_(folderFd), name_(std::move(name)) {}
  ~PlacingLock() {
    if (fd_ < 0) return;
    unlinkat(folderFd_, name_.c_str(), 0);
    close(fd_);
  }
  PlacingLock(const PlacingLock&) = delete;
  PlacingLock& operator=(const PlacingLock&) = delete;

  // 0 once held, an error number, or -1 when the wait was stopped.
  int take(const PlacingWait& wait) {
    bool told = false;
    for (;;) {
      const int fd = openat(folderFd_, name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) return errno;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat held;
        struct stat named;
        if (fstat(fd, &held) == 0 && fstatat(folderFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
          // Fresh, so that no other run takes it for one a killed run left long ago.
          futimens(fd, nullptr);
          fd_ = fd;
          return 0;
        }
        close(fd);
        continue;
      }
      const int error = errno;
      close(fd);
      if (error != EWOULDBLOCK) return error;
      if (!told && wait.whenBusy) wait.whenBusy();
      told = true;
      if (wait.stop && wait.stop()) return -1;
      std::this_thread::sleep_for(kLockPoll);
    }
  }

 private:
  int folderFd_;
  std::string name_;
  int fd_ = -1;
};

}  // namespace

bool placeResults(ResultSet& set, const std::function<void(const std::string& path)>& afterEach,
                  const PlacingWait& wait) {
  if (set.problem) return false;
  std::unique_ptr<PlacingLock> lock;
  if (!set.namingResult.empty()) {
    const std::size_t folder = findFolder(set, folderOf(set.namingResult));
    if (folder != kNoFolder) {
      lock = std::make_unique<PlacingLock>(set.folders[folder].fd, lockName(set.namingResult));
      const int taken = lock->take(wait);
      if (taken == -1) return false;
      if (taken != 0) return setProblem(set, set.namingResult, taken);
    }
  }
  std::vector<std::size_t> order;
  std::size_t naming = kNoFolder;
  for (std::size_t r = 0; r < set.staged.size(); ++r) {
    StagedResult& result = set.staged[r];
    if (result.path.empty()) {
      // A draft never named is no result: it goes before the set is placed.
      if (!result.temporary.empty()) unlinkat(set.folders[result.folder].fd, result.temporary.c_str(), 0);
      result.temporary.clear();
      continue;
    }
    if (result.path == set.namingResult) {
      naming = r;
    } else {
      order.push_back(r);
    }
  }
  if (naming != kNoFolder) order.push_back(naming);

  for (const StagedResult& result : set.staged) {
    struct stat status;
    if (result.path.empty()) continue;
    if (fstatat(set.folders[result.folder].fd, nameOf(result.path).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode)) {
      return setProblem(set, result.path, EISDIR);
    }
  }
  if (naming != kNoFolder) {
    const StagedResult& result = set.staged[naming];
    if (unlinkat(set.folders[result.folder].fd, nameOf(result.path).c_str(), 0) != 0 && errno != ENOENT) {
      return setProblem(set, result.path, errno);
    }
  }
  for (std::size_t f = 0; f < set.folders.size(); ++f) {
    if (!set.folders[f].imagePrefix.empty()) removeEarlierImages(set, f);
  }
  for (std::size_t r : order) {
    StagedResult& result = set.staged[r];
    const int fd = set.folders[result.folder].fd;
    if (renameat(fd, result.temporary.c_str(), fd, nameOf(result.path).c_str()) != 0) {
      return setProblem(set, result.path, errno);
    }
    result.placed = true;
    if (afterEach) afterEach(result.path);
  }
  set.placed = true;
  return true;
}
