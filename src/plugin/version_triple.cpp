/*
 * Reads a version text from left to right: parse_version cuts it at the dots, parse_part turns
 * each piece into a number, and the first bad piece ends the parse with none.
 */
#include "src/plugin/version_triple.hpp"

#include <limits>

#include "platform/text.hpp"

namespace hushmark::obs {

namespace {

std::optional<std::uint32_t> parse_part(std::string_view part) {
  // One sign at most: "+7" gives 7, while "+" and "++7" give none.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked at every digit, so a long run of digits cannot wrap around.
    if (value > kMax) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<VersionTriple> parse_version(std::string_view text) {
  text = platform::trim_unicode_white_space(text);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);

  std::uint32_t parts[3];
  std::size_t count = 0;
  for (;;) {
    const std::size_t dot = text.find('.');
    // Tested before the part is parsed and stored, so "1.2.3." ends here and parts is never
    // written past its third element.
    if (count == 3) return std::nullopt;  // a fourth part, empty or not
    auto value = parse_part(text.substr(0, dot));
    if (!value) return std::nullopt;
    parts[count++] = *value;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (count != 3) return std::nullopt;
  return VersionTriple{parts[0], parts[1], parts[2]};
}

}  // namespace hushmark::obs
