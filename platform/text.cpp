#include "platform/text.hpp"

#include <unicode/unistr.h>

namespace hushmark::platform {

std::string repair_utf8(std::string_view bytes) {
  // ICU replaces each ill-formed sequence with U+FFFD on the way in.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::size_t utf16_length(std::string_view utf8) {
  return static_cast<std::size_t>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
          .length());
}

}  // namespace hushmark::platform
