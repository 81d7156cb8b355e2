#pragma once
// The shape every JSON reading error has: a fault, then " at line {line} column {column}".

#include <cctype>
#include <string_view>

namespace hushmark::fuzz {

namespace detail {

// Removes trailing decimal digits from `text`; false when there were none.
inline bool drop_number(std::string_view& text) {
  std::size_t end = text.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(text[end - 1]))) --end;
  if (end == text.size()) return false;
  text.remove_suffix(text.size() - end);
  return true;
}

inline bool drop_suffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

}  // namespace detail

inline bool is_json_error_text(std::string_view text) {
  return detail::drop_number(text) && detail::drop_suffix(text, " column ") &&
         detail::drop_number(text) && detail::drop_suffix(text, " at line ") && !text.empty();
}

}  // namespace hushmark::fuzz
