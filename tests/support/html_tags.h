#pragma once
// Reading back a page's start tags, as a test finds the elements it checks.
#include <string>
#include <vector>

// Every start tag that begins with `start` (e.g. "<line class=\"mark cut\""),
// from its '<' to its '>', in page order.
std::vector<std::string> tagsStartingWith(const std::string& html, const std::string& start);

// The value of name="..." in a start tag; empty when the tag has none.
std::string attributeOf(const std::string& tag, const std::string& name);
