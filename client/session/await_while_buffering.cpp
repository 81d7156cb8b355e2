/*
 * Runs a single poll-then-park step for a session that buffers audio while an operation is
 * pending. Ready sources are served without suspending, and `operation_ready` is then dropped
 * unawaited, so the caller passes a fresh wait each time.
 */
#include "client/session/await_while_buffering.hpp"

#include <bitset>
#include <cstddef>
#include <vector>

#include "client/core/race.hpp"
#include "client/session/buffer_audio.hpp"
#include "client/session/source_choice.hpp"

namespace hushmark::client {

asio::awaitable<BufferingPass> buffer_one_pass(Session& session,
                                               asio::awaitable<void> operation_ready) {
  enum Source : std::size_t { Cancellation, Audio, Count };
  thread_local PassStart start;
  std::bitset<Count> ready;
  ready.set(Cancellation, session.cancel.is_cancelled());
  ready.set(Audio, audio_ready(session));
  if (const auto chosen = first_ready_from(ready, start.next(Count))) {
    if (*chosen == Cancellation || !buffer_one_chunk(session)) co_return BufferingPass::Stop;
    co_return BufferingPass::AudioTaken;
  }
  std::vector<asio::awaitable<void>> waits;
  waits.push_back(session.cancel.wait());
  waits.push_back(std::move(operation_ready));
  // The optional bell goes last so that the operation's wait keeps index 1, which the race result
  // is compared with. A cancellation that wins gives Woken, and the next pass turns it into Stop.
  if (session.channels.audio_bell) waits.push_back(session.channels.audio_bell->wait());
  co_return co_await race(std::move(waits)) == 1 ? BufferingPass::OperationSignaled
                                                 : BufferingPass::Woken;
}

}  // namespace hushmark::client
