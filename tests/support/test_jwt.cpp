#include "tests/support/test_jwt.hpp"

#include <cstdint>

namespace hushmark::testing {

std::string base64url_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kAlphabet[(bits >> count) & 63];
    }
  }
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63];
  return out;
}

std::string make_test_jwt(std::string_view payload_json) {
  return base64url_encode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url_encode(payload_json) +
         ".sig";
}

std::string make_token_with_lifetime(long long iat, long long lifetime_s, std::string_view tag) {
  std::string payload =
      "{\"iat\":" + std::to_string(iat) + ",\"exp\":" + std::to_string(iat + lifetime_s);
  if (!tag.empty()) payload += ",\"jti\":\"" + std::string(tag) + "\"";
  payload += "}";
  return make_test_jwt(payload);
}

}  // namespace hushmark::testing
