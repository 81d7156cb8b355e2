// Duration texts are only written, never read: the target writes durations made from the input
// and reads each text back with a reader of its own, which must give the duration written (or,
// past the largest seconds value, that value and 999999999 ns).

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/duration_text.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace hushmark;

namespace {

__extension__ typedef unsigned __int128 Nanos;
constexpr Nanos kPerSecond = 1'000'000'000u;

// The nanoseconds a text such as "1.5s" or "250ms" stands for; none when it is not in the form.
std::optional<Nanos> read_duration_text(std::string_view text) {
  struct Unit {
    std::string_view suffix;
    Nanos nanos;
    int digits;  // most fraction digits the unit can need
  };
  static constexpr Unit kUnits[] = {
      {"ns", 1, 0}, {"\u00b5s", 1'000, 3}, {"ms", 1'000'000, 6}, {"s", kPerSecond, 9}};
  for (const Unit& unit : kUnits) {
    if (!text.ends_with(unit.suffix)) continue;
    std::string_view number = text.substr(0, text.size() - unit.suffix.size());
    const std::size_t point = number.find('.');
    std::string_view whole = number.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : number.substr(point + 1);
    if (whole.empty() || whole.size() > 20) return std::nullopt;
    if (whole.size() > 1 && whole[0] == '0') return std::nullopt;
    if (point != std::string_view::npos &&
        (fraction.empty() || static_cast<int>(fraction.size()) > unit.digits ||
         fraction.back() == '0'))
      return std::nullopt;
    Nanos value = 0;
    for (char c : whole) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<Nanos>(c - '0');
    }
    // The largest unit whose whole part is not zero: below seconds it stays under a thousand,
    // and only nanoseconds may be zero.
    if (unit.nanos != kPerSecond && value >= 1000) return std::nullopt;
    if (unit.nanos != 1 && value == 0) return std::nullopt;
    value *= unit.nanos;
    Nanos scale = unit.nanos;
    for (char c : fraction) {
      if (c < '0' || c > '9') return std::nullopt;
      scale /= 10;
      value += static_cast<Nanos>(c - '0') * scale;
    }
    return value;
  }
  return std::nullopt;
}

template <class T>
T take(const std::uint8_t*& data, std::size_t& size) {
  T value{};
  const std::size_t n = size < sizeof(T) ? size : sizeof(T);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto seconds = take<std::uint64_t>(data, size);
  const auto nanoseconds = take<std::uint32_t>(data, size);
  const auto signed_count = take<std::int64_t>(data, size);

  constexpr std::uint64_t kMaxSeconds = std::numeric_limits<std::uint64_t>::max();
  Nanos expected = static_cast<Nanos>(seconds) * kPerSecond + nanoseconds;
  const Nanos largest = static_cast<Nanos>(kMaxSeconds) * kPerSecond + (kPerSecond - 1);
  if (expected > largest) expected = largest;
  const std::string text = client::duration_text(seconds, nanoseconds);
  fuzz::check(read_duration_text(text) == expected,
              "a written duration reads back as the duration, saturated at the largest");

  const std::string signed_text = client::duration_text(std::chrono::nanoseconds{signed_count});
  const Nanos signed_expected = signed_count > 0 ? static_cast<Nanos>(signed_count) : 0;
  fuzz::check(read_duration_text(signed_text) == signed_expected,
              "a signed duration reads back as itself, negative ones as 0ns");
  return 0;
}
