// An access token's claims, which schedule its refresh. The input is tried as a whole token and
// as the JSON of a token's payload; either way the refresh delay stays within its bounds and the
// refresh time within the monotonic clock's range.

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "client/auth/access_token.hpp"
#include "fuzz/fuzz_check.hpp"
#include "tests/support/base64url_encode.hpp"

using namespace hushmark;

namespace {

// Two centuries: the longest delay a token's own lifetime gives.
constexpr std::chrono::seconds kLongestDelay{200ll * 365 * 86400};

void check_schedule(const std::string& token) {
  const auto claims = client::decode_jwt_claims(token);
  constexpr std::uint64_t kWallClocks[] = {0, 1'767'225'600,
                                           std::numeric_limits<std::uint64_t>::max() - 60,
                                           std::numeric_limits<std::uint64_t>::max()};
  for (const std::uint64_t wall : kWallClocks) {
    const std::chrono::seconds delay = client::token_refresh_delay(token, wall);
    fuzz::check(delay.count() >= 0 && delay <= kLongestDelay,
                "the refresh delay lies within its bounds");
    if (!claims) fuzz::check(delay == client::kFallbackLifetime, "no claims, the fallback delay");
  }
  using Clock = std::chrono::steady_clock;
  for (const Clock::time_point now :
       {Clock::time_point{}, Clock::time_point::max() - std::chrono::hours{1}}) {
    const auto session =
        client::AuthSession::from_tokens("", client::TokenPair{token, "r"}, now, 1'767'225'600);
    fuzz::check(session.access && session.access->refresh_at >= now,
                "the refresh time is never before receipt");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  check_schedule(std::string(text));
  check_schedule("eyJhbGciOiJIUzI1NiJ9." + testing::base64url_encode(text) + ".sig");
  return 0;
}
