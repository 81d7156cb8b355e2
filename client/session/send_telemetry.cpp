/*
 * Moves the audio thread's counts into the telemetry state and reports them over the live
 * connection. The state is marked as sent only once the send has succeeded, so a failure leaves
 * the amounts to be reported later.
 */
#include "client/session/send_telemetry.hpp"

#include <utility>

#include "client/core/log.hpp"
#include "client/session/session_log.hpp"

namespace hushmark::client {

namespace {

// A null counter counts as 0. With 3 counted, this returns 3 and leaves 0; 2 more added afterwards
// wait for the next take.
std::uint64_t take(const SharedCounter& counter) noexcept {
  return counter ? counter->exchange(0, std::memory_order_acq_rel) : 0;
}

}  // namespace

asio::awaitable<void> send_telemetry(TelemetryState& state, SharedCounter faded_frames,
                                     SharedCounter gaps, std::uint64_t number,
                                     LiveConnection& connection) {
  state.add(take(faded_frames), take(gaps));
  auto message = state.message();
  // No message means nothing has changed, so the connection is left alone.
  if (!message) co_return;
  // Named first: g++ 12 can free a temporary handed to a coroutine inside a co_await expression
  // before the coroutine has taken it.
  auto outgoing = OutgoingMessage::text(message->to_json());
  auto sent = co_await send_with_timeout(connection, std::move(outgoing));
  if (!sent) {
    log_warn(kSessionLogTarget, "session {}: telemetry send failed: {}", number, sent.error());
    co_return;
  }
  state.mark_sent(*message);
}

// Follows the same path as a regular send, so it too sends nothing when nothing changed.
asio::awaitable<void> flush_telemetry(TelemetryState& state, SharedCounter faded_frames,
                                      SharedCounter gaps, std::uint64_t number,
                                      LiveConnection& connection) {
  co_await send_telemetry(state, std::move(faded_frames), std::move(gaps), number, connection);
}

}  // namespace hushmark::client
