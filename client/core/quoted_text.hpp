#pragma once
// A text in double quotes as it appears inside status and plan texts in the log. Texts that
// come from the service or from users can hold line breaks and control characters; escaping
// them keeps one log record on one line and impossible to forge.

#include <string>
#include <string_view>

namespace hushmark::client {

// '"' and '\' get a backslash; tab, line feed and carriage return become \t, \n, \r; every
// other control character (U+0000-U+001F, U+007F-U+009F) becomes \u{hex}.
std::string quoted_text(std::string_view text);

}  // namespace hushmark::client
