#pragma once
// A cancellation token: copies share one state; cancelling any copy ends every wait on it.

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "client/core/ready_event.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

namespace detail {
class WaitSet;
}

class CancellationToken {
 public:
  CancellationToken();

  // Any thread; idempotent.
  void cancel() const;
  bool is_cancelled() const;

  // Completes once the token is cancelled (at once when it already is). When the wait itself
  // is cancelled (the losing side of `a || b`), it ends with operation_aborted and leaves
  // nothing behind.
  asio::awaitable<void> wait() const;

  // The same wait as an event for wait_any: holds once the token is cancelled.
  ReadyEvent cancelled_event() const;

  // Copies of one token compare equal.
  friend bool operator==(const CancellationToken& a, const CancellationToken& b) {
    return a.state_ == b.state_;
  }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace hushmark::client
