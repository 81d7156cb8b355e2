#pragma once
// OBS's version text as the module reports it (user agent, live authentication).

#include <cstddef>
#include <string>
#include <string_view>

namespace hushmark::obs {

// The longest version text, in characters (Unicode scalar values), the module hands on.
inline constexpr std::size_t kVersionTextLimit = 32;

// `raw` read as text (ill-formed UTF-8 replaced by U+FFFD), without Unicode white space at
// either end, cut to its first kVersionTextLimit characters. A null pointer reads as empty.
std::string obs_version_from(const char* raw);

// obs_version_from(obs_get_version_string()).
std::string read_obs_version();

// `version` cut to its first kVersionTextLimit characters.
std::string version_text(std::string_view version);

}  // namespace hushmark::obs
