#include "client/session/faded_milliseconds.hpp"

#include <array>
#include <limits>

namespace hushmark::client {

namespace {

constexpr std::uint64_t kLow32 = 0xffff'ffffu;

// A 128-bit value as four 32-bit digits, most significant first.
using Digits = std::array<std::uint64_t, 4>;

// frames × 1000 + remainder. Each partial product of a 32-bit half and 1000 stays below 2^42,
// and each digit sum below 2^43, so no step overflows 64 bits.
Digits product_plus(std::uint64_t frames, std::uint64_t remainder) noexcept {
  const std::uint64_t low = (frames & kLow32) * 1000u + (remainder & kLow32);
  const std::uint64_t mid = (frames >> 32) * 1000u + (remainder >> 32) + (low >> 32);
  // mid < 2^43, so the top digit is mid's high part and the next one above it is always 0.
  return {0, mid >> 32, mid & kLow32, low & kLow32};
}

}  // namespace

FadedMilliseconds faded_milliseconds(std::uint64_t frames, std::uint64_t remainder,
                                     std::uint32_t rate) noexcept {
  const std::uint64_t divisor = rate == 0 ? 1u : rate;
  const Digits dividend = product_plus(frames, remainder);
  // Schoolbook long division by a 32-bit divisor: the running remainder is below the divisor,
  // so (remainder << 32) | digit fits in 64 bits.
  Digits quotient{};
  std::uint64_t rest = 0;
  for (std::size_t i = 0; i < dividend.size(); ++i) {
    const std::uint64_t current = (rest << 32) | dividend[i];
    quotient[i] = current / divisor;
    rest = current % divisor;
  }
  FadedMilliseconds out;
  out.remainder = rest;
  out.milliseconds = (quotient[0] != 0 || quotient[1] != 0)
                         ? std::numeric_limits<std::uint64_t>::max()
                         : (quotient[2] << 32) | quotient[3];
  return out;
}

}  // namespace hushmark::client
