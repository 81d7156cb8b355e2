/*
 * Joins the one asynchronous step, dropping the refused token, to the plain policy decision that
 * must follow it.
 */
#include "client/session/on_auth_expired.hpp"

#include <utility>

#include "client/auth/service_client.hpp"
#include "client/session/policy/decide_after_auth_expired.hpp"

namespace hushmark::client {

asio::awaitable<SessionOutcome> on_auth_expired(
    ServiceClient& client, std::string token,
    std::optional<std::chrono::steady_clock::time_point>& last_auth_expired,
    std::uint32_t& attempts, SessionTimings timings) {
  co_await client.forget_access_token(std::move(token));
  // The clock is read after the wait, so the refusal is dated from when the forgetting finished.
  co_return decide_after_auth_expired(last_auth_expired, attempts, timings.now(),
                                      timings.auth_expired_window);
}

}  // namespace hushmark::client
