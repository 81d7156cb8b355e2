#pragma once
// Waiting for one started operation (an access token, a quota answer, a connection) while the
// filter's audio keeps arriving: the audio goes into the replay queue, and the same operation
// is waited for again, never started anew.

#include <expected>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "client/core/started_operation.hpp"
#include "client/session/session.hpp"

namespace hushmark::client {

enum class BufferingEnd {
  Stop,           // cancelled, or the audio channel closed: the operation is dropped
  OperationLost,  // the operation ended without a result (it threw or was cancelled)
};

template <class T>
using Buffered = std::expected<T, BufferingEnd>;

// What one pass of the wait came to.
enum class BufferingPass {
  Stop,
  AudioTaken,         // one chunk went into the replay queue
  OperationSignaled,  // the operation's wait ended: its result is there, or it never will be
  Woken,              // a doorbell ring or a lost race: poll again
};

// One pass: polls cancellation and the audio channel and serves one ready source chosen from
// a random start; when neither is ready, parks on waits that take nothing but a doorbell ring
// (the channel is polled on the next pass): cancellation, the ring and `operation_ready`.
asio::awaitable<BufferingPass> buffer_one_pass(Session& session,
                                               asio::awaitable<void> operation_ready);

// Returning leaves `operation` to its owner, whose dropping it cancels it. A result that is
// there is taken before the audio waiting beside it, which the next wait takes. On the
// session's strand.
template <class T>
asio::awaitable<Buffered<T>> await_while_buffering(Session& session,
                                                   StartedOperation<T>& operation) {
  for (;;) {
    if (auto result = operation.try_take()) co_return Buffered<T>(std::move(*result));
    switch (co_await buffer_one_pass(session, operation.wait_ready())) {
      case BufferingPass::Stop:
        co_return Buffered<T>(std::unexpected(BufferingEnd::Stop));
      case BufferingPass::OperationSignaled:
        if (auto result = operation.try_take()) co_return Buffered<T>(std::move(*result));
        co_return Buffered<T>(std::unexpected(BufferingEnd::OperationLost));
      case BufferingPass::AudioTaken:
      case BufferingPass::Woken:
        break;
    }
  }
}

}  // namespace hushmark::client
