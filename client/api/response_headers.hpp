#pragma once
// Reading values out of an HTTP answer's headers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hushmark::client {

// Header names are kept in lower case, values as received, in the order received.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first value of the header as an unsigned decimal number (optional '+', blanks around it
// allowed); none when absent or anything else.
std::optional<std::uint64_t> header_u64(const HttpHeaders& headers, std::string_view name);

// The value of the first `set-cookie` whose cookie name matches; an empty value gives none.
std::optional<std::string> cookie_value(const HttpHeaders& headers, std::string_view name);

}  // namespace hushmark::client
