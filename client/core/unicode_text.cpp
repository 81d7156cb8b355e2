/*
 * Converts and measures UTF-8 text, using ICU where character properties or case mappings matter
 * and plain byte tests where finding character starts is enough. The functions share no state.
 */
#include "client/core/unicode_text.hpp"

#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace hushmark::client {

std::string full_lower_case(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language: "I" gives "i" even on a
  // Turkish system.
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string upper_case_first(std::string_view text) {
  // U8_NEXT reads a byte before it checks the length, so empty text must not reach it.
  if (text.empty()) return {};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t end = 0;
  UChar32 c = 0;
  // Moves `end` past the first character: for "éa" it becomes 2, and "a" is appended untouched.
  U8_NEXT(bytes, end, length, c);
  auto first = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), end));
  first.toUpper(icu::Locale::getRoot());
  std::string out;
  first.toUTF8String(out);
  out.append(text.substr(static_cast<std::size_t>(end)));
  return out;
}

bool has_space_or_control(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT sets c negative on malformed bytes.
    if (c < 0 || u_isUWhiteSpace(c) || u_charType(c) == U_CONTROL_CHAR) return true;
  }
  return false;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Cuts only at the next character's lead byte: "éa" with count 1 returns two bytes, still
    // pointing into the caller's text.
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

}  // namespace hushmark::client
