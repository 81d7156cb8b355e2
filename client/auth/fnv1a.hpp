#pragma once
// The 64-bit FNV-1a hash (published offset basis and prime).

#include <cstdint>
#include <string_view>

namespace hushmark::client {

constexpr std::uint64_t fnv1a_64(std::string_view bytes) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace hushmark::client
