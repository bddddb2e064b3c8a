/*
 * Turns values into the text the page is built from, each function returning a new string and
 * keeping no state.
 */
#include "output/report_text.h"

#include <cmath>
#include <cstdio>

std::string escapeHtml(const std::string& text) {
  std::string safe;
  safe.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': safe += "&amp;"; break;
      case '<': safe += "&lt;"; break;
      case '>': safe += "&gt;"; break;
      case '"': safe += "&quot;"; break;
      case '\'': safe += "&#39;"; break;
      default: safe += c;
    }
  }
  return safe;
}

// Zero, negative and NaN times all give 00:00:00; 3725.9 gives 01:02:05. Hours are not wrapped at
// 24.
std::string clockTime(double seconds) {
  const long long total = seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

std::string decimalText(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string wholeText(long long value) { return std::to_string(value); }
