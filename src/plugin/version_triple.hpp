#pragma once
// A published version as three unsigned numbers, read from the loose forms the update feed may
// carry ("1.2.0", "v1.2.0", " 1.2.0\n").

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace hushmark::obs {

// Ordered by major, then minor, then patch, as numbers (1.10.0 is after 1.9.9).
struct VersionTriple {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  friend auto operator<=>(const VersionTriple&, const VersionTriple&) = default;
};

// Trims Unicode white space, drops every leading lower-case 'v', then wants exactly three
// '.'-separated parts, each ASCII digits after at most one '+', each fitting 32 bits (leading
// zeros allowed). Anything else gives none.
std::optional<VersionTriple> parse_version(std::string_view text);

}  // namespace hushmark::obs
