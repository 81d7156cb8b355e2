#pragma once
// The subset of RFC 3339 times the service sends: a UTC date from 1970 on and a time, separated
// by 'T' or a blank, an optional fraction of a second (any number of digits, kept to the
// nanosecond), then "Z", "+00:00" or nothing. Times past the last one a nanosecond count holds
// (2262-04-11T23:47:16.854775807Z) are refused.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace hushmark::client {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// The error text describes what is wrong ("invalid format", "date out of range", ...).
std::expected<UtcTime, std::string> parse_rfc3339_utc(std::string_view text);

}  // namespace hushmark::client
