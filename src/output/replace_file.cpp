#include "output/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

std::string temporaryNameBeside(const std::string& path) {
  const fs::path target(path);
  const std::string hidden = "." + target.filename().string() + ".partial-" +
                             std::to_string(static_cast<long>(getpid()));
  return (target.parent_path() / hidden).string();
}

std::string replaceFile(const std::string& path, const std::string& text) {
  const std::string temporary = temporaryNameBeside(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return "cannot create " + temporary + ": " + std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  std::error_code error;
  if (!written || !closed) {
    fs::remove(temporary, error);
    return "cannot write " + path + ": " + std::strerror(written ? errno : writeError);
  }
  fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return "cannot write " + path + ": " + error.message();
  }
  return "";
}
