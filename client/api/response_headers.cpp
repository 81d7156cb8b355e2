/*
 * Looks up values in a received header list by scanning it from the front, ignoring case in header
 * names. Both readers refuse values with bytes outside printable ASCII and tab, and trim blanks
 * before they interpret the text. They differ on an unreadable value: header_u64 gives up at the
 * first header of that name, while cookie_value goes on to the next one.
 */
#include "client/api/response_headers.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace hushmark::client {

namespace {

bool visible_ascii_or_tab(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 32 && u <= 126);
  });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative arguments other than EOF, so each char passes
           // through unsigned char first.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::uint64_t> header_u64(const HttpHeaders& headers, std::string_view name) {
  auto it = std::find_if(headers.begin(), headers.end(),
                         [&](const auto& h) { return same_name(h.first, name); });
  if (it == headers.end()) return std::nullopt;
  std::string_view value = it->second;
  if (!visible_ascii_or_tab(value)) return std::nullopt;
  value = trim(value);
  // from_chars accepts no plus sign, so one is dropped here: "+42" reads as 42, while "++42" stops
  // at the second sign and gives none.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  std::uint64_t number = 0;
  const char* end = value.data() + value.size();
  // Digits only: an unsigned target takes no sign, and a value past the range is refused.
  auto [stop, error] = std::from_chars(value.data(), end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

std::optional<std::string> cookie_value(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [header, value] : headers) {
    if (!same_name(header, "set-cookie")) continue;
    if (!visible_ascii_or_tab(value)) continue;
    // Cuts off the attributes: "sid=a=b; Path=/" leaves "sid=a=b", which splits at its first '='
    // into "sid" and "a=b". Without a ';' the whole value stays.
    std::string_view pair = std::string_view(value).substr(0, value.find(';'));
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    if (trim(pair.substr(0, eq)) != name) continue;
    auto v = trim(pair.substr(eq + 1));
    if (v.empty()) return std::nullopt;
    return std::string(v);
  }
  return std::nullopt;
}

}  // namespace hushmark::client
