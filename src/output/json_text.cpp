/*
 * Builds JSON text by appending to one string. open and close write brackets and move the indent
 * level, key and newline start the lines, so callers pair each open with a close and append the
 * values themselves after key.
 */
#include "output/json_text.h"

#include <charconv>
#include <cstdio>

#include "output/outside_text.h"

namespace shotscene_internal {

std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0) {
      quoted += "\xef\xbf\xbd";
      // Only the bad byte is passed over, so well-formed text right after it is kept.
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted.append(text, at, length);
    }
    at += length;
  }
  return quoted + "\"";
}

std::string jsonNumber(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // Whole numbers come out bare, so 3 becomes 3.0, while 1e+30 is left as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

void JsonText::newline() { text += "\n" + std::string(4 * depth, ' '); }

void JsonText::open(char bracket) {
  text += bracket;
  ++depth;
}

void JsonText::close(char bracket) {
  // Lowered first, so that the bracket lines up with the line that opened it.
  --depth;
  newline();
  text += bracket;
}

void JsonText::key(const char* name, bool first) {
  if (!first) text += ',';
  newline();
  text += jsonString(name) + ": ";
}

}  // namespace shotscene_internal
