#pragma once
// Small text helpers the platform layer needs for what the system hands over.
//
// repair_utf8 and utf16_length are ICU's and exist wherever ICU does (HUSHMARK_ICU_TEXT: Linux,
// the Windows module build); the mingw-w64 cross build has no ICU and leaves them out. The
// check and the trimming use the system's own Unicode data on Windows and ICU's elsewhere.

#include <cstddef>
#include <string>
#include <string_view>

namespace hushmark::platform {

#if defined(HUSHMARK_ICU_TEXT)
// `bytes` as valid UTF-8: each ill-formed sequence (a maximal subpart of a well-formed one, or
// a single byte that cannot begin one) becomes one U+FFFD.
std::string repair_utf8(std::string_view bytes);

// The number of UTF-16 units of a UTF-8 text as it would be stored: that of repair_utf8(utf8),
// so each ill-formed sequence counts as the one unit of its U+FFFD, however many bytes it has.
std::size_t utf16_length(std::string_view utf8);
#endif

// Whether `bytes` are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `text` without leading and trailing Unicode white space (the White_Space property; on
// Windows the system's space class, C1_SPACE). The result views `text`.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace hushmark::platform
