/*
 * Turns numbers into text and recognises keyframe image names by cutting off prefix and suffix and
 * testing what is left.
 */
#include "output/keyframe_image_names.h"

#include <algorithm>
#include <cctype>

namespace shotscene_internal {

std::string numberToText(int number) { return std::to_string(number); }

namespace {

bool isDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

bool isKeyframeImageName(const std::string& name, const std::string& prefix) {
  const std::string suffix = ".jpg";
  // At least one character must lie between prefix and suffix, so the two cannot overlap and the
  // subtraction below cannot wrap.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string numbers = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::size_t underscore = numbers.find('_');
  // The split is at the first underscore, so 1_2_3 fails: 2_3 is not all digits.
  return underscore != std::string::npos && isDigits(numbers.substr(0, underscore)) &&
         isDigits(numbers.substr(underscore + 1));
}

}  // namespace shotscene_internal
