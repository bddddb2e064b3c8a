/*
 * Turns outside text and numbers into strings for the page; measuredText builds on decimalText,
 * comparing finished texts, not values.
 */
#include "output/report_text.h"

#include <cstdio>

namespace shotscene_internal {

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

std::string decimalText(double value, int decimals) {
  // Text beyond 63 characters is cut off, not overrun.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string wholeText(long long value) { return std::to_string(value); }

std::string thresholdText(double threshold) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", threshold);
  return text;
}

// With 2 decimals, 0.0301 against 0.03 reads "0.03" twice, then "0.030" twice, and ends as
// "0.0301". Equal values stop at 9 decimals.
std::string measuredText(double value, double threshold, int decimals) {
  std::string text = decimalText(value, decimals);
  while (decimals < 9 && text == decimalText(threshold, decimals)) text = decimalText(value, ++decimals);
  return text;
}

}  // namespace shotscene_internal
