// Values read out of an HTTP answer's headers (retry waits, cookies). The input is a header
// block, one "name:value" a line. A number is read only from an optional '+' and decimal digits
// within the 64-bit range, blanks around them; a cookie value read is a non-empty, trimmed part
// of one of the set-cookie headers.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "client/api/response_headers.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace hushmark;

namespace {

client::HttpHeaders header_block(std::string_view text) {
  client::HttpHeaders headers;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
  }
  return headers;
}

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// What the first header of that name must give, worked out digit by digit.
std::optional<std::uint64_t> expected_number(const client::HttpHeaders& headers,
                                             std::string_view name) {
  for (const auto& [header, value] : headers) {
    if (header.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = header[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = same && c == name[i];
    }
    if (!same) continue;
    std::string_view v = value;
    for (char c : v) {
      const auto u = static_cast<unsigned char>(c);
      if (u != '\t' && (u < 32 || u > 126)) return std::nullopt;
    }
    while (!v.empty() && blank(v.front())) v.remove_prefix(1);
    while (!v.empty() && blank(v.back())) v.remove_suffix(1);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::uint64_t number = 0;
    for (char c : v) {
      if (c < '0' || c > '9') return std::nullopt;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
      number = number * 10 + digit;
    }
    return number;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const client::HttpHeaders headers = header_block(fuzz::as_text(data, size));
  for (const std::string_view name : {"retry-after", "x-ratelimit-reset"}) {
    fuzz::check(client::header_u64(headers, name) == expected_number(headers, name),
                "a header's number is its digits, within range");
  }
  for (const std::string_view name : {"access_token", "refresh_token", ""}) {
    const auto value = client::cookie_value(headers, name);
    if (!value) continue;
    fuzz::check(!value->empty() && !blank(value->front()) && !blank(value->back()) &&
                    value->find(';') == std::string::npos,
                "a cookie value is non-empty, trimmed and ends before its attributes");
    bool found = false;
    for (const auto& [header, text] : headers) found = found || text.find(*value) != text.npos;
    fuzz::check(found, "a cookie value comes from a header");
  }
  return 0;
}
