#include "support/made_once.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::uint64_t hashOf(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Held for the life of the object; other processes asking for the same lock wait.
class FileLock {
 public:
  explicit FileLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path);
  }
  ~FileLock() { close(fd_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

// Every rebuilt test program or program it runs makes its inputs anew, so
// the store keeps what was used lately only: a folder's time says when it was
// last used, and one unused for two days is removed (under its lock, so never
// while a test makes it).
constexpr auto kUnusedFor = std::chrono::hours(48);

std::string markUsed(const fs::path& folder) {
  std::error_code ignored;
  fs::last_write_time(folder, fs::file_time_type::clock::now(), ignored);
  return folder.string();
}

void removeUnused(const fs::path& store) {
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_entry& entry : fs::directory_iterator(store, error)) {
    if (!entry.is_directory(error) || entry.path().extension() == ".making") continue;
    if (now - entry.last_write_time(error) < kUnusedFor) continue;
    const std::string lockPath = entry.path().string() + ".lock";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && now - fs::last_write_time(entry.path(), error) >= kUnusedFor) {
      fs::remove_all(entry.path(), error);
    }
    close(fd);
  }
}

}  // namespace

std::string programFingerprint(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return path + " missing";
  return path + " " + std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
         std::to_string(status.st_mtim.tv_nsec) + " " + std::to_string(status.st_ino);
}

std::string madeOnce(const std::string& key, const std::function<void(const std::string& folder)>& make) {
  const fs::path store = fs::path(SHOTSCENE_BUILD_DIR) / "tests" / "made-once";
  fs::create_directories(store);
  static const bool swept = (removeUnused(store), true);
  (void)swept;
  char name[17];
  std::snprintf(name, sizeof name, "%016llx",
                static_cast<unsigned long long>(hashOf(programFingerprint("/proc/self/exe") + "\n" + key)));
  const fs::path folder = store / name;
  if (fs::is_directory(folder)) return markUsed(folder);
  FileLock lock((store / (std::string(name) + ".lock")).string());
  if (fs::is_directory(folder)) return markUsed(folder);
  // Made aside and renamed into place: a folder under its name is whole.
  const fs::path making = store / (std::string(name) + ".making");
  fs::remove_all(making);
  fs::create_directories(making);
  const bool failedBefore = ::testing::Test::HasFailure();
  make(making.string());
  if (::testing::Test::HasFailure() && !failedBefore) {
    fs::remove_all(making);
    throw std::runtime_error("could not make the shared input " + key);
  }
  fs::rename(making, folder);
  return markUsed(folder);
}

std::string ffmpegMadeOnce(const std::string& arguments, const std::string& name) {
  const std::string key = "ffmpeg " + arguments + " -> " + name + " by " + programFingerprint("/usr/bin/ffmpeg");
  return madeOnce(key, [&](const std::string& folder) {
           EXPECT_EQ(runCommand("ffmpeg " + arguments + " " + shellQuote(folder + "/" + name)), 0) << arguments;
         }) + "/" + name;
}
