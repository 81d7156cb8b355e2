#include "src/filter/properties/html_escape.hpp"

namespace hushmark::obs {

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass gives what the five replacements in turn give: only the ampersand pass could see
  // the output of another, and it comes first.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace hushmark::obs
