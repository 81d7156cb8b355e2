/*
 * Settles whether a halt still holds, cheapest question first: the account, then the debounce,
 * then a quota request. Both paths that give GoOn clear the halt record, and the others leave it
 * in place, so the caller can still read the reason from it.
 */
#include "client/session/recheck_halt.hpp"

#include <memory>
#include <optional>

#include "client/auth/service_client.hpp"
#include "client/core/started_operation.hpp"
#include "client/session/await_while_buffering.hpp"
#include "client/session/session_readiness.hpp"
#include "client/session/session_strand.hpp"
#include "client/session/supervisor_decisions.hpp"

namespace hushmark::client {

namespace {

// Holds the client for as long as the request runs, whatever happens to the session.
asio::awaitable<std::optional<QuotaInfo>> fetch_quota(std::shared_ptr<ServiceClient> client) {
  co_return co_await client->fetch_quota();
}

}  // namespace

asio::awaitable<HaltRecheck> recheck_halt(Session& session) {
  if (current_account_email(session) != session.halt->email) {
    session.halt.reset();
    co_return HaltRecheck::GoOn;
  }
  // Reads and clears the flag in one call, so a request is spent on one recheck, and one made
  // after this line is kept for the next.
  const bool requested = session.quota_recheck->exchange(false);
  const auto now = session.timings.now();
  if (!halt_should_ask_quota(requested, session.last_quota_check, now,
                             session.timings.halt_quota_debounce))
    co_return HaltRecheck::StayHalted;

  // Recorded before the request starts, so one that fails or is abandoned counts for the debounce
  // too.
  session.last_quota_check = now;
  auto request = StartedOperation<std::optional<QuotaInfo>>::start(
      co_await current_strand(), fetch_quota(session.shared->service_client));
  auto quota = co_await await_while_buffering(session, request);
  if (!quota) {
    co_return quota.error() == BufferingEnd::Stop ? HaltRecheck::Stop : HaltRecheck::StayHalted;
  }
  // The outer result has a value by now, but the inner optional may still be empty, and the
  // verdict has to cover that case.
  if (halt_verdict_from_quota(session.halt->reason, *quota) == HaltVerdict::StayHalted)
    co_return HaltRecheck::StayHalted;
  session.halt.reset();
  co_return HaltRecheck::GoOn;
}

}  // namespace hushmark::client
