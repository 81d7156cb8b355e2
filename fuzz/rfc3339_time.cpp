// The service's RFC 3339 times. Any text is read or refused with a reason; a time read falls in
// the range and names the same calendar date, clock time and fraction as its text.

#include <chrono>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "client/api/rfc3339.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace hushmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::chrono;
  const std::string_view text = fuzz::as_text(data, size);
  const auto time = client::parse_rfc3339_utc(text);
  if (!time) {
    fuzz::check(!time.error().empty(), "a refused time gives a reason");
    return 0;
  }
  fuzz::check(time->time_since_epoch().count() >= 0, "times lie on or after 1970");

  const sys_days day = floor<days>(*time);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> clock{*time - day};
  const std::string written =
      fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), text[10],
                  clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  fuzz::check(text.substr(0, 19) == written, "the time names the date and clock time of its text");

  // The fraction's digits, to the ninth, are the nanoseconds; further digits are dropped.
  std::int64_t fraction = 0;
  std::int64_t scale = 100'000'000;
  if (text.size() > 19 && text[19] == '.') {
    for (std::size_t i = 20; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      fraction += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  fuzz::check(clock.subseconds().count() == fraction, "the time holds its text's fraction");
  return 0;
}
