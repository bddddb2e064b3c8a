#pragma once
// File names of the keyframe images.
#include <string>

namespace shotscene_internal {

// Plain decimal digits of a non-negative number, no sign, no padding.
std::string numberToText(int number);

// Whether a file name is "<prefix><digits>_<digits>.jpg", the name of a keyframe image.
bool isKeyframeImageName(const std::string& name, const std::string& prefix);

}  // namespace shotscene_internal
