#pragma once
// How the report page writes numbers, times and outside text.
#include <string>

namespace shotscene_internal {

// Text made safe inside HTML elements and quoted attributes.
std::string escapeHtml(const std::string& text);

// A number with so many decimals: "12.345".
std::string decimalText(double value, int decimals);

std::string wholeText(long long value);

// A threshold as written in the rule: 0.03, 15.
std::string thresholdText(double threshold);

// A measured value beside the threshold it was held against, with as many
// decimals as it takes to tell the two apart.
std::string measuredText(double value, double threshold, int decimals);

}  // namespace shotscene_internal
