/*
 * Finds tags and attribute values by plain string search, without parsing HTML: a tag runs to the
 * first '>' after its start.
 */
#include "support/html_tags.h"

std::vector<std::string> tagsStartingWith(const std::string& html, const std::string& start) {
  std::vector<std::string> tags;
  for (std::size_t at = html.find(start); at != std::string::npos; at = html.find(start, at + start.size())) {
    const std::size_t end = html.find('>', at);
    tags.push_back(html.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
  }
  return tags;
}

std::string attributeOf(const std::string& tag, const std::string& name) {
  // The leading space keeps a search for x from matching the end of max="9".
  const std::string opening = " " + name + "=\"";
  const std::size_t at = tag.find(opening);
  if (at == std::string::npos) return "";
  const std::size_t from = at + opening.size();
  return tag.substr(from, tag.find('"', from) - from);
}
