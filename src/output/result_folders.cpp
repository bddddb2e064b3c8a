/*
 * Creates image folders and deletes old images; a file goes only if its whole name fits the
 * pattern, tested from the outside in: prefix and ending, then the numbers between.
 */
#include "output/result_folders.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

std::string numberToText(int number) { return std::to_string(number); }

bool makeResultFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

namespace {

bool isDigits(const std::string& text) {
  // all_of is true for empty text, so without the first test "_5" would pass as two numbers.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "<prefix><digits>_<digits>.jpg"
bool isKeyframeImageName(const std::string& name, const std::string& prefix) {
  const std::string suffix = ".jpg";
  // The size test comes first so that the length taken for the middle part cannot wrap below zero.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string numbers = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::size_t underscore = numbers.find('_');
  // "12_3" splits into "12" and "3"; "1_2_3" leaves "2_3", which fails.
  return underscore != std::string::npos && isDigits(numbers.substr(0, underscore)) &&
         isDigits(numbers.substr(underscore + 1));
}

}  // namespace

void removeKeyframeImages(const std::string& folder, const std::string& prefix) {
  std::error_code error;
  // A folder that cannot be opened gives an empty loop.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error) && isKeyframeImageName(entry.path().filename().string(), prefix)) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}
