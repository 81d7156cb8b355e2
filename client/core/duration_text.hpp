#pragma once
// The text form of a duration used in log lines and error texts: the largest unit among s,
// ms, µs and ns in which the whole part is not zero, then, only when the rest is not zero, a
// point and the rest's digits without trailing zeros: 3600s, 1.5s, 250ms, 0ns.

#include <chrono>
#include <cstdint>
#include <string>

namespace hushmark::client {

// Nanoseconds of a second or more are carried into the seconds; a sum beyond the largest
// seconds value is written as that value and 999999999 ns.
std::string duration_text(std::uint64_t seconds, std::uint32_t nanoseconds);

// A negative duration is written as 0ns.
std::string duration_text(std::chrono::nanoseconds duration);

}  // namespace hushmark::client
