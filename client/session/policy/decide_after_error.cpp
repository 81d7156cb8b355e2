/*
 * Maps a failed connection attempt or a refusal to the session's next step by visiting the error's
 * variant. A refusal that arrives as a connection error is passed on to decide_after_refusal,
 * unless it is an expired token, which is left to the caller. Fixed waits and halts leave the
 * attempt counter alone, while the branches that call back_off raise it.
 */
#include "client/session/policy/decide_after_error.hpp"

#include <string_view>
#include <type_traits>
#include <variant>

#include "client/core/log.hpp"
#include "client/session/policy/backoff.hpp"

namespace hushmark::client {

namespace {
constexpr std::string_view kLogTarget = "client::session::policy";
}

std::optional<SessionOutcome> decide_after_connect_error(std::uint64_t session,
                                                         const LiveConnectError& error,
                                                         std::uint32_t& attempts) {
  using E = LiveConnectError;
  // The lambda names its return type because its branches return an outcome, an optional or
  // nullopt, and a visitor must give one type for every alternative.
  return std::visit(
      [&](const auto& kind) -> std::optional<SessionOutcome> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, E::Network>) {
          return back_off(Problem::Offline, attempts);
        } else if constexpr (std::is_same_v<K, E::TooManyConnections>) {
          // The counter stays as it was, so a later failure resumes the back-off where it stood:
          // with attempts at 2, back_off raises it to 3 and waits about 1 s.
          return SessionOutcome{
              SessionOutcome::Retry{kTooManyConnectionsWait, Problem::RateLimited}};
        } else if constexpr (std::is_same_v<K, E::Refused>) {
          // Nothing is counted here, since on_auth_expired may raise the same counter, and one
          // refusal would then count twice.
          if (std::holds_alternative<RefusalReason::AuthExpired>(kind.reason.reason))
            return std::nullopt;
          return decide_after_refusal(session, kind.reason, attempts);
        } else {
          // A kind added to the variant without a branch of its own stops the build here.
          static_assert(std::is_same_v<K, E::ServerAnswered> || std::is_same_v<K, E::Protocol>);
          return back_off(Problem::ServerUnavailable, attempts);
        }
      },
      error.kind);
}

SessionOutcome decide_after_refusal(std::uint64_t session, const RefusalReason& reason,
                                    std::uint32_t& attempts) {
  using R = RefusalReason;
  return std::visit(
      [&](const auto& kind) -> SessionOutcome {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, R::SessionExists>) {
          return {SessionOutcome::Retry{kSessionExistsWait, Problem::AccountInUse}};
        } else if constexpr (std::is_same_v<K, R::DeviceLimit>) {
          return {SessionOutcome::Halt{HaltReason::DeviceLimit}};
        } else if constexpr (std::is_same_v<K, R::QuotaExceeded>) {
          return {SessionOutcome::Halt{HaltReason::QuotaExhausted}};
        } else if constexpr (std::is_same_v<K, R::RecognizerUnavailable>) {
          return back_off(Problem::RecognizerUnavailable, attempts);
        } else if constexpr (std::is_same_v<K, R::Server>) {
          log_warn(kLogTarget, "session {}: server error: {}", session, kind.message);
          return back_off(Problem::ServerUnavailable, attempts);
        } else {
          static_assert(std::is_same_v<K, R::AuthExpired>);
          return back_off(Problem::ServerUnavailable, attempts);
        }
      },
      reason.reason);
}

}  // namespace hushmark::client
