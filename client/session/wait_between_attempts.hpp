#pragma once
// The wait after an outcome: until its fixed deadline, or earlier on a wake-up, an account or
// settings change, or (in a back-off wait) readiness lost; the filter's audio goes into the
// replay queue meanwhile.

#include <chrono>

#include <boost/asio/awaitable.hpp>

#include "client/session/session.hpp"
#include "client/session/supervisor_decisions.hpp"

namespace hushmark::client {

enum class WaitEnd { NextAttempt, Stop };

// The deadline is the session clock's now + `duration`; the readiness tick comes every
// `readiness_tick` of the session's timings from the start on, missed ticks skipped. On the
// session's strand.
asio::awaitable<WaitEnd> wait_between_attempts(Session& session, std::chrono::nanoseconds duration,
                                               WaitKind kind);

}  // namespace hushmark::client
