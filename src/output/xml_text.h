#pragma once
// XML written by the exports: text from outside escaped so that no name can
// open or close an element or an attribute, and indented elements.
#include <string>
#include <utility>
#include <vector>

namespace shotscene_internal {

// The text as XML 1.0 character data, fit for element content and for an
// attribute in double quotes alike: & < > " ' as entities; tab, line feed and
// carriage return as character references (a reader keeps them even in an
// attribute); every other control character, and every byte that is not
// well-formed UTF-8, as U+FFFD, since XML 1.0 cannot carry them at all.
std::string xmlEscaped(const std::string& text);

// Whether the text passes through xmlEscaped unchanged in meaning: no byte
// became U+FFFD. A path that must reach a reader exactly (a file to open)
// needs this.
bool xmlCarriesExactly(const std::string& text);

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

// Elements written with two spaces of indent per level; attribute values are
// escaped, names are the writer's own.
struct XmlDocument {
  std::string text;
  std::vector<std::string> open;  // the elements not yet closed, outermost first

  // The declaration, and a document type line when one is named.
  explicit XmlDocument(const std::string& doctypeRoot = "");
  void start(const std::string& name, const XmlAttributes& attributes = {});
  void end();
  // An element without content.
  void empty(const std::string& name, const XmlAttributes& attributes = {});
  // An element holding only text.
  void leaf(const std::string& name, const std::string& content,
            const XmlAttributes& attributes = {});
  // Closes what is open and gives the text, ending in a line feed.
  std::string finish();

 private:
  void tag(const std::string& name, const XmlAttributes& attributes);
};

}  // namespace shotscene_internal
