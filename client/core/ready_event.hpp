#pragma once
// A condition one can wait for as a plain asio operation: the set of waiters its owner wakes
// when the condition may have come true, and the check itself. Waiting on it completes with
// an error code (operation_aborted when cancelled) and never throws, so it can lose a combined
// wait (wait_any) at little cost. A wake-up is a hint: the waiter checks its sources again.

#include <functional>
#include <memory>
#include <utility>

#include "client/core/detail/wait_set.hpp"

namespace hushmark::client {

struct ReadyEvent {
  std::shared_ptr<detail::WaitSet> waiters;
  // What `ready` reads, kept alive until the wait has started (a deferred wait starts later
  // than the event is made). The waiter keeps the source itself alive until the wait ends.
  std::shared_ptr<const void> owner;
  // Evaluated under the set's lock before the wait parks.
  std::function<bool()> ready;

  bool operator()() const { return ready(); }

  // An event that is always ready (for a source that has nothing left to wait for).
  static ReadyEvent always() {
    return ReadyEvent{std::make_shared<detail::WaitSet>(), nullptr, [] { return true; }};
  }
};

// Completes once `event` holds (at once when it already does) or a wake-up comes.
template <class Token>
auto async_wait(ReadyEvent event, Token&& token) {
  auto waiters = event.waiters;
  return detail::WaitSet::async_wait_once(std::move(waiters), std::move(event),
                                          std::forward<Token>(token));
}

}  // namespace hushmark::client
