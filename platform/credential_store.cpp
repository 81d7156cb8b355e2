/*
 * Measures a UTF-8 text in UTF-16 units by converting it with ICU and taking the length.
 */
#include "platform/credential_store.hpp"

#include <unicode/unistr.h>

namespace hushmark::platform {

std::size_t utf16_length(std::string_view utf8) {
  return static_cast<std::size_t>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
          .length());
}

}  // namespace hushmark::platform
