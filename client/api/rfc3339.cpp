/*
 * Parses a timestamp by fixed positions: date and time fill the first 19 characters, and the
 * optional fraction and zone follow. The shape of the date and time is checked before their
 * ranges, and the overflow check comes last because it needs the whole seconds and the fraction
 * together. The first check that fails decides the error text.
 */
#include "client/api/rfc3339.hpp"

#include <cstdint>

namespace hushmark::client {

namespace {

// Writes `out` only on success, so the caller may read it only after a true result.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
  if (at + count > s.size()) return false;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  out = value;
  return true;
}

}  // namespace

std::expected<UtcTime, std::string> parse_rfc3339_utc(std::string_view s) {
  using namespace std::chrono;
  int year, month, day, hour, minute, second;
  // YYYY-MM-DDTHH:MM:SS is 19 characters.
  if (s.size() < 19) return std::unexpected("premature end of input");
  // The length check above makes the direct indexing valid, here and up to s[16] below.
  if (!digits(s, 0, 4, year) || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day))
    return std::unexpected("invalid date");
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ')
    return std::unexpected("invalid date and time separator");
  if (!digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second))
    return std::unexpected("invalid time");
  if (year < 1970) return std::unexpected("date before 1970");
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // ok() knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 is refused.
  if (!date.ok()) return std::unexpected("date out of range");
  if (hour > 23 || minute > 59 || second > 59) return std::unexpected("time out of range");

  std::size_t i = 19;
  std::int64_t fraction_ns = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t first = i;
    // Worth of the first digit in nanoseconds; ".25" adds 200,000,000 and then 50,000,000. Integer
    // division brings it to 0 after nine digits, so later ones add nothing.
    std::int64_t scale = 100'000'000;
    // Any number of digits; those past the ninth are finer than a nanosecond and dropped.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      fraction_ns += (s[i] - '0') * scale;
      scale /= 10;
    }
    if (i == first) return std::unexpected("invalid fraction of a second");
  }
  std::string_view zone = s.substr(i);
  if (!(zone.empty() || zone == "Z" || zone == "z" || zone == "+00:00")) {
    if (!zone.empty() && (zone[0] == '+' || zone[0] == '-'))
      return std::unexpected("time offset other than UTC");
    return std::unexpected("invalid time zone");
  }
  // Whole seconds cannot overflow for a four-digit year; the nanosecond count can, from
  // 2262-04-11T23:47:16.854775808Z on. The range's other end (1677) lies before 1970.
  const sys_seconds whole = sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
  const sys_seconds last_whole = floor<seconds>(UtcTime::max());
  const nanoseconds last_fraction = UtcTime::max() - last_whole;
  // Seconds and fraction are compared separately because building the nanosecond sum first could
  // already overflow.
  if (whole > last_whole || (whole == last_whole && nanoseconds{fraction_ns} > last_fraction))
    return std::unexpected("time after 2262-04-11T23:47:16.854775807Z");
  return UtcTime{whole} + nanoseconds{fraction_ns};
}

}  // namespace hushmark::client
