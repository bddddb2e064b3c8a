#pragma once
// JSON as the exports write it: strings always valid UTF-8, numbers that
// read back as the same double, four spaces of indent per level.
#include <string>

namespace shotscene_internal {

// The text as a JSON string: quotes, backslashes and control characters
// escaped, each byte that starts no well-formed UTF-8 sequence as U+FFFD.
std::string jsonString(const std::string& text);

// The shortest text that reads back as the same double, always with a point.
std::string jsonNumber(double value);

// A JSON text being written, one key or item per line.
struct JsonText {
  std::string text;
  int depth = 0;

  void newline();
  void open(char bracket);
  void close(char bracket);
  // A key at the start of a new line, after a comma unless it opens its object.
  void key(const char* name, bool first = false);
};

}  // namespace shotscene_internal
