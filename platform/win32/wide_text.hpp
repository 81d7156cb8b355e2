#pragma once
// UTF-8 and UTF-16 conversions for the Windows interfaces.

#include <optional>
#include <string>
#include <string_view>

namespace hushmark::platform {

// Lenient: an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::wstring_view text);
// Strict: nullopt when the text holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8_strict(std::wstring_view text);
// The input is valid UTF-8 here; an invalid byte becomes U+FFFD.
std::wstring utf8_to_utf16(std::string_view text);
// The system's description of an error code, without the trailing line break.
std::string system_error_text(unsigned long code);

}  // namespace hushmark::platform
