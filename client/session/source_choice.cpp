#include "client/session/source_choice.hpp"

#include <chrono>

namespace hushmark::client {

PassStart::PassStart() noexcept
    : state_(
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this))) {}

std::size_t PassStart::next(std::size_t count) noexcept {
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // With a handful of sources the remainder's bias (count / 2^64) is nothing.
  return count == 0 ? 0 : static_cast<std::size_t>(z % count);
}

}  // namespace hushmark::client
