/*
 * Builds tokens by joining an encoded fixed header, the encoded payload and the literal "sig",
 * which is no real signature.
 */
#include "tests/support/test_jwt.hpp"

#include <cstdint>

namespace hushmark::testing {

std::string make_test_jwt(std::string_view payload_json) {
  return base64url_encode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url_encode(payload_json) +
         ".sig";
}

// An iat of 1000 and a lifetime of -60 give exp 940, an already expired token. The tag is not
// escaped.
std::string make_token_with_lifetime(long long iat, long long lifetime_s, std::string_view tag) {
  std::string payload =
      "{\"iat\":" + std::to_string(iat) + ",\"exp\":" + std::to_string(iat + lifetime_s);
  if (!tag.empty()) payload += ",\"jti\":\"" + std::string(tag) + "\"";
  payload += "}";
  return make_test_jwt(payload);
}

}  // namespace hushmark::testing
