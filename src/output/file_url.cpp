/*
 * Turns file names and paths into URL text, byte by byte. The three public functions rest on
 * percentEncoded: a single name has its slashes encoded too, a relative path is split at its
 * slashes and encoded name by name, and an absolute path is encoded whole with its slashes kept.
 */
#include "output/file_url.h"

#include <filesystem>

namespace shotscene_internal {

namespace {

std::string percentEncoded(const std::string& text, bool keepSlashes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url;
  // Unsigned, so that a byte from 0x80 up shifts to an index within kHex: 0xC3 gives C and 3.
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || (keepSlashes && c == '/');
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace

std::string relativeFileUrl(const std::string& fileName) {
  std::string url = percentEncoded(fileName, false);
  // A name that is a dot segment would climb out of the folder.
  if (url == "." || url == "..") url = "%2E" + url.substr(1);
  return url;
}

std::string relativePathUrl(const std::string& relativePath) {
  std::string url;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relativePath.find('/', start);
    // An empty name, from a doubled or trailing slash, stays empty, so the slashes come out as
    // they went in.
    const std::string name = relativePath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    url += name == ".." ? name : relativeFileUrl(name);
    if (slash == std::string::npos) return url;
    url += '/';
    start = slash + 1;
  }
}

std::string absoluteFileUrl(const std::string& path) {
  const std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
  return "file://" + percentEncoded(absolute.string(), true);
}

}  // namespace shotscene_internal
