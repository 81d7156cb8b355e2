#pragma once
// The plan's time left as the user reads it: hours and minutes, never seconds.

#include <cstdint>
#include <string>

namespace hushmark::obs {

// Time.HoursMinutes / Time.Hours from an hour on, Time.Minutes / Time.UnderMinute below it.
std::string format_remaining(std::uint64_t seconds);

}  // namespace hushmark::obs
