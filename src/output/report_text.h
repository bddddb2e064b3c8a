#pragma once
// How the report page writes numbers, times and outside text.
#include <string>

// Text made safe inside HTML elements and quoted attributes.
std::string escapeHtml(const std::string& text);

// "HH:MM:SS" of a time in seconds (whole seconds, rounded down).
std::string clockTime(double seconds);

// A number with so many decimals: "12.345".
std::string decimalText(double value, int decimals);

std::string wholeText(long long value);
