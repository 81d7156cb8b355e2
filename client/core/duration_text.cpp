#include "client/core/duration_text.hpp"

#include <limits>

#include <fmt/format.h>

namespace hushmark::client {

namespace {

// whole, then the rest as `digits` decimals with trailing zeros removed.
std::string with_fraction(std::uint64_t whole, std::uint64_t rest, int digits,
                          std::string_view unit) {
  if (rest == 0) return fmt::format("{}{}", whole, unit);
  std::string fraction = fmt::format("{:0{}}", rest, digits);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fmt::format("{}.{}{}", whole, fraction, unit);
}

}  // namespace

std::string duration_text(std::uint64_t seconds, std::uint32_t nanoseconds) {
  // Nanoseconds beyond a second are carried, as a normalised duration would hold them; a carry
  // past the largest seconds value stops at the largest value written.
  const std::uint64_t carry = nanoseconds / 1'000'000'000u;
  nanoseconds %= 1'000'000'000u;
  if (carry > std::numeric_limits<std::uint64_t>::max() - seconds) {
    seconds = std::numeric_limits<std::uint64_t>::max();
    nanoseconds = 999'999'999u;
  } else {
    seconds += carry;
  }
  if (seconds > 0) return with_fraction(seconds, nanoseconds, 9, "s");
  if (nanoseconds >= 1'000'000u) {
    return with_fraction(nanoseconds / 1'000'000u, nanoseconds % 1'000'000u, 6, "ms");
  }
  if (nanoseconds >= 1'000u) {
    return with_fraction(nanoseconds / 1'000u, nanoseconds % 1'000u, 3, "\u00b5s");
  }
  return fmt::format("{}ns", nanoseconds);
}

std::string duration_text(std::chrono::nanoseconds duration) {
  if (duration.count() <= 0) return "0ns";
  const auto count = static_cast<std::uint64_t>(duration.count());
  return duration_text(count / 1'000'000'000u, static_cast<std::uint32_t>(count % 1'000'000'000u));
}

}  // namespace hushmark::client
