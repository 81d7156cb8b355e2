/*
 * Picks the text for a remaining time, dropping leftover seconds rather than rounding.
 */
#include "src/filter/properties/format_remaining.hpp"

#include <fmt/format.h>

#include "src/lib/locale.hpp"

namespace hushmark::obs {

// For example, 7199 gives 1 hour 59 minutes, 3600 gives hours alone, and 59 falls under a minute.
std::string format_remaining(std::uint64_t seconds) {
  const std::string h = fmt::format("{}", seconds / 3600);
  const std::string m = fmt::format("{}", (seconds / 60) % 60);
  const bool minutes = (seconds / 60) % 60 > 0;
  if (seconds >= 3600) {
    if (minutes) return locale_text_fmt("Time.HoursMinutes", {{"h", h}, {"m", m}});
    return locale_text_fmt("Time.Hours", {{"h", h}});
  }
  if (minutes) return locale_text_fmt("Time.Minutes", {{"m", m}});
  return locale_text("Time.UnderMinute");
}

}  // namespace hushmark::obs
