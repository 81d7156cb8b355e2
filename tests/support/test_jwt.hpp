#pragma once
// Unsigned tokens in the JWT shape ("header.payload.signature", base64url without padding) with
// the claims a test chooses.

#include <string>
#include <string_view>

#include "tests/support/base64url_encode.hpp"

namespace hushmark::testing {

// "{header}.{payload}.sig" where payload is the JSON text given.
std::string make_test_jwt(std::string_view payload_json);
// A token with iat and exp set; `lifetime_s` = exp - iat.
std::string make_token_with_lifetime(long long iat, long long lifetime_s,
                                     std::string_view tag = "");

}  // namespace hushmark::testing
