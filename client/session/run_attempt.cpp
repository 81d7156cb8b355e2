#include "client/session/run_attempt.hpp"

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "client/auth/service_client.hpp"
#include "client/connection/auth_message.hpp"
#include "client/connection/live_connection.hpp"
#include "client/core/log.hpp"
#include "client/core/started_operation.hpp"
#include "client/session/await_while_buffering.hpp"
#include "client/session/live_slot.hpp"
#include "client/session/on_auth_expired.hpp"
#include "client/session/policy/decide_after_error.hpp"
#include "client/session/recheck_halt.hpp"
#include "client/session/run_live_connection.hpp"
#include "client/session/session_log.hpp"
#include "client/session/session_readiness.hpp"
#include "client/session/session_strand.hpp"
#include "client/session/set_status.hpp"
#include "client/session/supervisor_decisions.hpp"

namespace hushmark::client {

namespace {

using Connected = std::expected<LiveAuthorized, LiveConnectError>;

const SessionOutcome kStop{SessionOutcome::Stop{}};

SessionOutcome enter(SessionStatus status) {
  return SessionOutcome{SessionOutcome::EnterStatus{std::move(status)}};
}

// Hold the client for as long as the request runs, whatever happens to the session.
asio::awaitable<AccessTokenOutcome> access_token(std::shared_ptr<ServiceClient> client) {
  co_return co_await client->access_token();
}

asio::awaitable<Connected> connect(std::string url, AuthMessage auth, LiveConnectionLimits limits) {
  co_return co_await connect_and_auth(std::move(url), std::move(auth), limits);
}

// An access token, or the outcome that ends the attempt without one.
asio::awaitable<std::expected<std::string, SessionOutcome>> obtain_token(Session& session) {
  auto request = StartedOperation<AccessTokenOutcome>::start(
      co_await current_strand(), access_token(session.shared->service_client));
  auto answer = co_await await_while_buffering(session, request);
  if (!answer && answer.error() == BufferingEnd::Stop) co_return std::unexpected(kStop);
  // A request that ended without an answer counts as a service that asked to wait.
  const AccessTokenOutcome outcome =
      answer ? std::move(*answer)
             : AccessTokenOutcome{AccessTokenOutcome::RetryAfter{std::chrono::nanoseconds{0}}};
  if (auto ended = decide_after_access_token(outcome, session.attempts))
    co_return std::unexpected(std::move(*ended));
  co_return outcome.get<AccessTokenOutcome::Token>()->text;
}

// From the token to the end of the live loop, while the caller holds the live slot. Kept
// apart from run_attempt so that neither coroutine frame grows large: g++ 12 at -O2 then
// reports a mismatched delete of the frame that is not there.
asio::awaitable<SessionOutcome> connect_and_run(Session& session) {
  auto token = co_await obtain_token(session);
  if (!token) co_return std::move(token.error());

  const SessionConfig config = session.settings_rx.snapshot_and_mark_seen();
  if (session.attempts == 0) set_status(session, SessionStatus{SessionStatus::Connecting{}});

  const PluginShared& shared = *session.shared;
  auto connecting = StartedOperation<Connected>::start(
      co_await current_strand(),
      connect(shared.ws_url,
              AuthMessage::for_session(config, *token, shared.device_id, shared.version,
                                       shared.obs_version),
              session.timings.connection));
  auto connected = co_await await_while_buffering(session, connecting);
  // Dropping `connecting` on the way out abandons a connection still in progress.
  if (!connected && connected.error() == BufferingEnd::Stop) co_return kStop;
  Connected result =
      connected ? std::move(*connected)
                : Connected{std::unexpected(LiveConnectError::network("connect abandoned"))};
  if (!result) {
    const LiveConnectError& error = result.error();
    log_warn(kSessionLogTarget, "session {}: connect failed: {}", session.number, error);
    if (auto outcome = decide_after_connect_error(session.number, error, session.attempts))
      co_return std::move(*outcome);
    co_return co_await on_auth_expired(*shared.service_client, std::move(*token),
                                       session.last_auth_expired, session.attempts,
                                       session.timings);
  }

  LiveAuthorized live = std::move(*result);
  // The live loop forgets this token when the service refuses it while live.
  session.access_token = std::move(*token);
  SessionOutcome outcome = co_await run_live_connection(
      session, std::move(live.connection), std::move(live.plan), live.progress, config);
  session.access_token.clear();
  co_return outcome;
}

}  // namespace

asio::awaitable<SessionOutcome> run_attempt(Session& session) {
  if (auto status = check_readiness(session)) co_return enter(std::move(*status));

  if (session.halt) {
    switch (co_await recheck_halt(session)) {
      case HaltRecheck::Stop:
        co_return kStop;
      case HaltRecheck::StayHalted:
        co_return SessionOutcome{SessionOutcome::Halt{session.halt->reason}};
      case HaltRecheck::GoOn:
        break;
    }
  }

  auto taken =
      take_live_slot(session.shared->live_slot, session.number, session.host->parent_name());
  if (auto* holder = std::get_if<std::string>(&taken))
    co_return enter(SessionStatus{SessionStatus::Busy{std::move(*holder)}});
  // Released when the attempt returns: held through the live loop, free during every wait;
  // the token and the settings copy go with connect_and_run's frame before that.
  LiveSlotGuard slot = std::move(std::get<LiveSlotGuard>(taken));

  apply_hold_rule(session);
  co_return co_await connect_and_run(session);
}

}  // namespace hushmark::client
