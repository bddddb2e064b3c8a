#include "output/file_url.h"

std::string relativeFileUrl(const std::string& fileName) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url;
  for (unsigned char c : fileName) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  // A name that is a dot segment would climb out of the folder.
  if (url == "." || url == "..") url = "%2E" + url.substr(1);
  return url;
}
