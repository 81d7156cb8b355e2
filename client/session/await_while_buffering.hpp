#pragma once
// Waiting for one started operation (an access token, a quota answer, a connection) while the
// filter's audio keeps arriving: the audio goes into the replay queue, and the same operation
// is waited for again, never started anew.

#include <bitset>
#include <cstddef>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "client/core/race.hpp"
#include "client/core/started_operation.hpp"
#include "client/session/buffer_audio.hpp"
#include "client/session/session.hpp"
#include "client/session/source_choice.hpp"

namespace hushmark::client {

enum class BufferingEnd {
  Stop,           // cancelled, or the audio channel closed: the operation is dropped
  OperationLost,  // the operation ended without a result (it threw or was cancelled)
};

template <class T>
using Buffered = std::expected<T, BufferingEnd>;

// Polls cancellation, the audio channel and the operation; serves one ready source chosen from
// a random start; when none is ready, parks on waits that take nothing but a doorbell ring
// (the channel itself is polled afterwards). Returning leaves `operation` to its owner, whose
// dropping it cancels it. On the session's strand.
template <class T>
asio::awaitable<Buffered<T>> await_while_buffering(Session& session,
                                                   StartedOperation<T>& operation) {
  enum Source : std::size_t { Cancellation, Audio, Operation, Count };
  PassStart start;
  std::optional<T> result;
  bool operation_signalled = false;
  for (;;) {
    if (!result) result = operation.try_take();
    std::bitset<Count> ready;
    ready.set(Cancellation, session.cancel.is_cancelled());
    ready.set(Audio, audio_ready(session));
    ready.set(Operation, result.has_value() || operation_signalled);
    if (const auto chosen = first_ready_from(ready, start.next(Count))) {
      switch (*chosen) {
        case Cancellation:
          co_return std::unexpected(BufferingEnd::Stop);
        case Audio:
          if (!buffer_one_chunk(session)) co_return std::unexpected(BufferingEnd::Stop);
          continue;
        default:
          if (!result) co_return std::unexpected(BufferingEnd::OperationLost);
          co_return std::move(*result);
      }
    }
    std::vector<asio::awaitable<void>> waits;
    waits.push_back(session.cancel.wait());
    waits.push_back(operation.wait_ready());
    if (session.channels.audio_bell) waits.push_back(session.channels.audio_bell->wait());
    // Only the operation's wait says something the poll cannot see again: that the operation
    // ended, perhaps without a result.
    if (co_await race(std::move(waits)) == 1) operation_signalled = true;
  }
}

}  // namespace hushmark::client
