#include "output/result_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "output/folder_entries.h"
#include "output/random_name.h"
#include "output/keyframe_image_names.h"

namespace shotscene_internal {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTemporaryStart = ".shotscene-";
constexpr const char* kTemporaryEnd = ".tmp";
constexpr const char* kLockEnd = ".lock";
// A program's folder of the set: named apart from temporary files, so that
// no other program's temporary folder is ever taken for one.
constexpr const char* kWorkFolderEnd = ".work";
// A folder result made aside, and the kind earlier exports left behind.
constexpr const char* kAsideStart = ".shotscene-split-";
constexpr const char* kEarlierAsideStart = ".shotscene-earlier-";
// A temporary of ours this old was left by a run that was killed: a live run
// places its files within the minutes of its last pass over the video, and
// a live split adds a file with every shot.
constexpr std::time_t kAbandonedSeconds = 24 * 60 * 60;
// The largest index, which no vector reaches; nameDraft and placeResults also use it for "no such
// staged result".
constexpr std::size_t kNoFolder = static_cast<std::size_t>(-1);

constexpr int kTemporaryTries = 64;
constexpr int kAsideTries = 100;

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

// "<start><random hexadecimal>": a folder result made aside.
bool asideName(const std::string& name, const char* start) {
  const std::size_t length = std::strlen(start);
  return name.size() > length && name.compare(0, length, start) == 0 &&
         name.find_first_not_of("0123456789abcdef", length) == std::string::npos;
}

// A fresh name of that form, drawn at random so that no one can plant a link at it beforehand.
std::string freshName(const char* ending) {
  return kTemporaryStart + std::to_string(static_cast<long>(getpid())) + "-" + randomNamePart() + ending;
}

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

// Writes the bytes as a new file; 0 or the error.
int writeNewFile(int folderFd, const std::string& name, const std::string& bytes) {
  // O_EXCL makes an existing name an error instead of writing over it. That case returns before
  // the unlink below, so a file this call did not make is not removed.
  const int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = 0;
  // write may take only part of the bytes or be interrupted by a signal; the loop goes on from
  // what was taken. Empty bytes skip it and leave an empty file, as the folder probe wants.
  for (std::size_t done = 0; done < bytes.size() && error == 0;) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno != EINTR) error = errno;
    if (wrote > 0) done += static_cast<std::size_t>(wrote);
  }
  // Some file systems report a failed write only on close, so its error counts unless an earlier
  // one is already held.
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

// A folder of ours (a program's, or a folder result made aside) and the
// files in it.
void removeOwnFolder(int parentFd, const std::string& name) {
  const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    for (const std::string& entry : folderEntryNames(fd)) unlinkat(fd, entry.c_str(), 0);
    close(fd);
  }
  unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// What killed runs and exports left: temporary files, the folders of their
// programs and the folder results they made aside.
void removeLeftovers(int folderFd) {
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : folderEntryNames(folderFd)) {
    struct stat status;
    if (fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        now - status.st_mtime <= kAbandonedSeconds) {
      continue;
    }
    if (S_ISREG(status.st_mode) && isTemporaryResultName(name)) unlinkat(folderFd, name.c_str(), 0);
    if (S_ISDIR(status.st_mode) && (madeName(name, kWorkFolderEnd) || asideName(name, kAsideStart) ||
                                    asideName(name, kEarlierAsideStart))) {
      removeOwnFolder(folderFd, name);
    }
  }
}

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

// The one file a program writes in its folder of the set.
constexpr const char* kProgramsResult = "result";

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

// The private folder of a folder result, and all in it, taken away; only
// the folder made, never whatever was put at its name meanwhile.
void removeAsideFolder(const AsideFolder& folder) {
  if (folder.fd < 0) return;
  for (const std::string& name : folderEntryNames(folder.fd)) unlinkat(folder.fd, name.c_str(), 0);
  struct stat held;
  struct stat named;
  if (fstat(folder.fd, &held) == 0 && lstat(folder.path.c_str(), &named) == 0 && S_ISDIR(named.st_mode) &&
      named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
    rmdir(folder.path.c_str());
  }
}

}  // namespace

std::string resultNameProblem(const std::string& path, ResultKind kind) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  if (S_ISLNK(status.st_mode)) return "a symbolic link, not followed";
  if (kind == ResultKind::folder) return S_ISDIR(status.st_mode) ? "" : std::strerror(ENOTDIR);
  if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
  return S_ISREG(status.st_mode) ? "" : "not a regular file";
}

ResultSet::~ResultSet() {
  bool anyPlaced = placed_;
  for (const Staged& result : staged_) {
    if (result.placed) {
      anyPlaced = true;
    } else if (!result.temporary.empty()) {
      unlinkat(folders_[result.folder].fd, result.temporary.c_str(), 0);
    }
    if (!result.workFolder.empty()) removeOwnFolder(folders_[result.folder].fd, result.workFolder);
  }
  if (aside_) {
    // Placed as the folder itself, the private folder is the result now.
    if (!aside_->placed) removeAsideFolder(aside_->folder);
    if (aside_->folder.fd >= 0) close(aside_->folder.fd);
  }
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
    close(folder->fd);
    // Only an empty folder goes; a link put in its place is no folder and stays.
    if (folder->created && !anyPlaced) rmdir(folder->path.c_str());
  }
}

bool ResultSet::setProblem(const std::string& path, const std::string& reason) {
  if (!problem_) problem_ = ResultProblem{path, reason};
  return false;
}

bool ResultSet::setProblem(const std::string& path, int error) { return setProblem(path, std::strerror(error)); }

std::size_t ResultSet::findFolder(const std::string& path) const {
  for (std::size_t f = 0; f < folders_.size(); ++f) {
    if (folders_[f].path == path) return f;
  }
  return kNoFolder;
}

// A folder that holds results, reached by the path as the user gave it.
std::size_t ResultSet::openFolder(const std::string& path, const std::string& resultPath) {
  const std::size_t known = findFolder(path);
  if (known != kNoFolder) return known;
  const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    setProblem(resultPath, errno);
    return kNoFolder;
  }
  Folder folder;
  folder.path = path;
  folder.fd = fd;
  folders_.push_back(folder);
  return folders_.size() - 1;
}

// The path a temporary of a folder is told by, for a failure that concerns it alone.
std::string ResultSet::temporaryPath(std::size_t folder, const std::string& name) const {
  const std::string& path = folders_[folder].path;
  return path.empty() ? name : (fs::path(path) / name).string();
}

// A folder takes new files when one can be made and removed there.
bool ResultSet::takesNewFiles(std::size_t folder, const std::string& resultPath) {
  const int fd = folders_[folder].fd;
  std::string probe;
  const int error = writeNewTemporary(fd, "", &probe);
  if (error == EEXIST) return setProblem(temporaryPath(folder, probe), error);
  if (error != 0) return setProblem(resultPath, error);
  if (unlinkat(fd, probe.c_str(), 0) != 0) return setProblem(resultPath, errno);
  return true;
}

bool ResultSet::openImageFolder(const ImageFolderRequest& request) {
  const std::size_t parent = openFolder(folderOf(request.path), request.path);
  if (parent == kNoFolder) return false;
  const int parentFd = folders_[parent].fd;
  const std::string name = nameOf(request.path);
  bool created = false;
  if (mkdirat(parentFd, name.c_str(), 0777) == 0) {
    created = true;
  } else if (errno != EEXIST) {
    return setProblem(request.path, errno);
  }
  const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat status;
    if (fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
      return setProblem(request.path, "a symbolic link, not followed");
    }
    return setProblem(request.path, error);
  }
  Folder folder;
  folder.path = request.path;
  folder.fd = fd;
  folder.created = created;
  folder.imagePrefix = request.imagePrefix;
  folders_.push_back(folder);
  return takesNewFiles(folders_.size() - 1, request.path);
}

// Images of the folder's prefix that the set does not name, left by an earlier run.
void ResultSet::removeEarlierImages(std::size_t folder) const {
  const Folder& images = folders_[folder];
  std::set<std::string> kept;
  for (const Staged& result : staged_) {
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

bool ResultSet::prepare(const std::vector<std::string>& files, const std::vector<ImageFolderRequest>& imageFolders) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!files.empty()) namingResult_ = files.front();
  for (const std::string& file : files) {
    const std::string why = resultNameProblem(file, ResultKind::file);
    if (!why.empty()) return setProblem(file, why);
  }
  for (const ImageFolderRequest& folder : imageFolders) {
    const std::string why = resultNameProblem(folder.path, ResultKind::folder);
    if (!why.empty()) return setProblem(folder.path, why);
  }
  for (const std::string& file : files) {
    if (findFolder(folderOf(file)) != kNoFolder) continue;
    const std::size_t folder = openFolder(folderOf(file), file);
    if (folder == kNoFolder || !takesNewFiles(folder, file)) return false;
  }
  for (const ImageFolderRequest& folder : imageFolders) {
    if (!openImageFolder(folder)) return false;
  }
  for (const Folder& folder : folders_) removeLeftovers(folder.fd);
  return true;
}

// The set's record of path, written aside as temporary in folder: staged or
// named again, the later bytes are the result. Called with the set's lock held.
bool ResultSet::keepStaged(const std::string& path, std::size_t folder, const std::string& temporary,
                           const std::string& workFolder) {
  for (Staged& result : staged_) {
    if (result.path == path) {
      unlinkat(folders_[folder].fd, result.temporary.c_str(), 0);
      if (!result.workFolder.empty()) removeOwnFolder(folders_[folder].fd, result.workFolder);
      result.temporary = temporary;
      result.workFolder = workFolder;
      return true;
    }
  }
  Staged result;
  result.path = path;
  result.folder = folder;
  result.temporary = temporary;
  result.workFolder = workFolder;
  staged_.push_back(result);
  return true;
}

bool ResultSet::stage(const std::string& path, const std::string& bytes) {
  int folderFd = -1;
  std::size_t folder = kNoFolder;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (problem_) return false;
    folder = openFolder(folderOf(path), path);
    if (folder == kNoFolder) return false;
    folderFd = folders_[folder].fd;
  }
  std::string temporary;
  const int error = writeNewTemporary(folderFd, bytes, &temporary);
  std::lock_guard<std::mutex> hold(lock_);
  if (error == EEXIST) return setProblem(temporaryPath(folder, temporary), error);
  if (error != 0) return setProblem(path, error);
  return keepStaged(path, folder, temporary);
}

bool ResultSet::fail(const std::string& path, const std::string& reason) {
  std::lock_guard<std::mutex> hold(lock_);
  return setProblem(path, reason);
}

bool ResultSet::failed() const {
  std::lock_guard<std::mutex> hold(lock_);
  return problem_.has_value();
}

std::optional<ResultProblem> ResultSet::problem() const {
  std::lock_guard<std::mutex> hold(lock_);
  return problem_;
}

std::string ResultSet::stageForProgram(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  if (problem_) return "";
  const std::size_t folder = openFolder(folderOf(path), path);
  if (folder == kNoFolder) return "";
  const int fd = folders_[folder].fd;
  // A killed export leaves its program's folder behind; the next one here takes it away.
  removeLeftovers(fd);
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
    setProblem(error == EEXIST ? temporaryPath(folder, work) : path, error);
    return "";
  }
  const std::string made = work + "/" + kProgramsResult;
  keepStaged(path, folder, made, work);
  const std::string& folderPath = folders_[folder].path;
  return folderPath.empty() ? made : folderPath + "/" + made;
}

int ResultSet::stageDraft(const std::string& folderPath, const std::string& bytes, std::string* reason) {
  int folderFd = -1;
  std::size_t folder = kNoFolder;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (problem_) {
      *reason = "not written: the set has failed";
      return -1;
    }
    folder = findFolder(folderPath);
    if (folder == kNoFolder) {
      *reason = "no folder of the set";
      return -1;
    }
    folderFd = folders_[folder].fd;
  }
  std::string temporary;
  const int error = writeNewTemporary(folderFd, bytes, &temporary);
  std::lock_guard<std::mutex> hold(lock_);
  if (error != 0) {
    *reason = error == EEXIST ? temporary + ": " + std::strerror(error) : std::strerror(error);
    return -1;
  }
  Staged draft;
  draft.folder = folder;
  draft.temporary = temporary;
  staged_.push_back(draft);
  return static_cast<int>(staged_.size()) - 1;
}

bool ResultSet::nameDraft(int draft, const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  if (problem_) return false;
  if (draft < 0 || static_cast<std::size_t>(draft) >= staged_.size()) return setProblem(path, "was never drafted");
  const std::size_t folder = staged_[draft].folder;
  if (folders_[folder].path != folderOf(path)) return setProblem(path, "not in its draft's folder");
  std::size_t named = kNoFolder;
  for (std::size_t r = 0; r < staged_.size(); ++r) {
    if (staged_[r].path == path) named = r;
  }
  if (staged_[draft].path.empty() && named == kNoFolder) {
    staged_[draft].path = path;
    return true;
  }
  const int fd = folders_[folder].fd;
  std::string temporary;
  const int error = duplicateTemporary(fd, staged_[draft].temporary, &temporary);
  if (error == EEXIST) return setProblem(temporaryPath(folder, temporary), error);
  if (error != 0) return setProblem(path, error);
  return keepStaged(path, folder, temporary);
}

const AsideFolder* ResultSet::stageFolderAside(const std::string& folderPath,
                                               std::function<bool(const std::string& name)> earlierOfKind) {
  std::lock_guard<std::mutex> hold(lock_);
  if (problem_ || aside_) return nullptr;
  const fs::path parent = fs::path(folderPath).parent_path();
  const int parentFd = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd >= 0) {
    removeLeftovers(parentFd);
    close(parentFd);
  }
  for (int attempt = 0; attempt < kAsideTries; ++attempt) {
    const std::string path = (parent / (kAsideStart + randomNamePart())).string();
    if (mkdir(path.c_str(), 0700) != 0) {
      if (errno == EEXIST && attempt + 1 < kAsideTries) continue;
      setProblem(path, std::string("cannot create: ") + std::strerror(errno));
      return nullptr;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      setProblem(path, std::string("cannot open: ") + std::strerror(errno));
      rmdir(path.c_str());
      return nullptr;
    }
    aside_ = Aside{folderPath, AsideFolder{path, fd}, {}, std::move(earlierOfKind), false};
    return &aside_->folder;
  }
  return nullptr;
}

void ResultSet::keepAside(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock_);
  if (aside_) aside_->files.push_back(name);
}

void ResultSet::discardAside() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!aside_) return;
  removeAsideFolder(aside_->folder);
  aside_->files.clear();
}

// The folder made aside in place: as the folder itself when nothing stands
// at its name, else its files into the folder there, each over its name,
// and then the earlier files of its kind that the set did not make again go.
bool ResultSet::placeAside() {
  Aside& aside = *aside_;
  const AsideFolder& made = aside.folder;
  const std::string& target = aside.target;
  // The mode a new folder gets, not the private one it was made in.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(made.fd, 0777 & ~mask);
  if (renameat2(AT_FDCWD, made.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    aside.placed = true;
    return true;
  }
  const int renameError = errno;
  fchmod(made.fd, 0700);
  if (renameError != EEXIST) return setProblem(target, std::string("cannot write: ") + std::strerror(renameError));
  const int earlierFd = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (earlierFd < 0) {
    return setProblem(target, errno == ELOOP ? "a symbolic link, not followed"
                                             : std::string("cannot replace: ") + std::strerror(errno));
  }
  for (const std::string& name : aside.files) {
    if (renameat(made.fd, name.c_str(), earlierFd, name.c_str()) != 0) {
      const int error = errno;
      close(earlierFd);
      return setProblem(target + "/" + name, std::string("cannot write: ") + std::strerror(error));
    }
  }
  const std::set<std::string> placed(aside.files.begin(), aside.files.end());
  for (const std::string& name : folderEntryNames(earlierFd)) {
    struct stat status;
    if (placed.count(name) == 0 && aside.earlierOfKind && aside.earlierOfKind(name) &&
        fstatat(earlierFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
      unlinkat(earlierFd, name.c_str(), 0);
    }
  }
  close(earlierFd);
  removeAsideFolder(made);
  aside.placed = true;
  return true;
}

bool ResultSet::place(const std::function<void(const std::string& path)>& afterEach, const PlacingWait& wait) {
  if (failed()) return false;
  std::unique_ptr<PlacingLock> placing;
  if (!namingResult_.empty()) {
    const std::size_t folder = findFolder(folderOf(namingResult_));
    if (folder != kNoFolder) {
      placing = std::make_unique<PlacingLock>(folders_[folder].fd, lockName(namingResult_));
      const int taken = placing->take(wait);
      if (taken == -1) return false;
      if (taken != 0) return fail(namingResult_, std::strerror(taken));
    }
  }
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::size_t> order;
  std::size_t naming = kNoFolder;
  for (std::size_t r = 0; r < staged_.size(); ++r) {
    Staged& result = staged_[r];
    if (result.path.empty()) {
      // A draft never named is no result: it goes before the set is placed.
      if (!result.temporary.empty()) unlinkat(folders_[result.folder].fd, result.temporary.c_str(), 0);
      result.temporary.clear();
      continue;
    }
    if (result.path == namingResult_) {
      naming = r;
    } else {
      order.push_back(r);
    }
  }

  for (const Staged& result : staged_) {
    struct stat status;
    if (result.path.empty()) continue;
    if (fstatat(folders_[result.folder].fd, nameOf(result.path).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode)) {
      return setProblem(result.path, EISDIR);
    }
  }
  if (aside_) {
    // A clip's name taken by a folder in the folder there refuses the set before anything is placed.
    for (const std::string& name : aside_->files) {
      struct stat status;
      const std::string path = aside_->target + "/" + name;
      if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return setProblem(path, std::string("cannot replace: ") + std::strerror(EISDIR));
      }
    }
  }
  if (naming != kNoFolder) {
    const Staged& result = staged_[naming];
    if (unlinkat(folders_[result.folder].fd, nameOf(result.path).c_str(), 0) != 0 && errno != ENOENT) {
      return setProblem(result.path, errno);
    }
  }
  for (std::size_t f = 0; f < folders_.size(); ++f) {
    if (!folders_[f].imagePrefix.empty()) removeEarlierImages(f);
  }
  if (naming != kNoFolder) order.push_back(naming);
  bool asidePlaced = !aside_;
  for (std::size_t r : order) {
    // The folder result goes in after the other results, before the one that names the set.
    if (!asidePlaced && r == naming) {
      if (!placeAside()) return false;
      asidePlaced = true;
    }
    Staged& result = staged_[r];
    const int fd = folders_[result.folder].fd;
    if (renameat(fd, result.temporary.c_str(), fd, nameOf(result.path).c_str()) != 0) {
      return setProblem(result.path, errno);
    }
    result.placed = true;
    if (afterEach) afterEach(result.path);
  }
  if (!asidePlaced && !placeAside()) return false;
  placed_ = true;
  return true;
}

}  // namespace shotscene_internal
