/*
 * Runs a session as a loop: each attempt ends in an outcome, the outcome becomes a plan, and the
 * plan decides whether another attempt follows. The Session stays in the outermost coroutine's
 * frame and is lent by reference to the steps below it, so what one attempt leaves there is seen
 * by the next.
 */
#include "client/session/run_session.hpp"

#include <exception>
#include <utility>

#include "client/core/log.hpp"
#include "client/session/run_attempt.hpp"
#include "client/session/session_log.hpp"
#include "client/session/session_readiness.hpp"
#include "client/session/set_status.hpp"
#include "client/session/supervisor_decisions.hpp"
#include "client/session/wait_between_attempts.hpp"

namespace hushmark::client {

namespace {

// Performs what the outcome asks; false when the session ends.
asio::awaitable<bool> follow_outcome(Session& session, const SessionOutcome& outcome) {
  const AfterOutcome plan = plan_after_outcome(outcome, session.timings);
  if (plan.stop) co_return false;
  // Keep leaves the shared hold position as the attempt left it; the other two cases write to it
  // before the status is published and the wait begins.
  switch (plan.hold) {
    case AfterOutcome::Hold::Keep:
      break;
    case AfterOutcome::Hold::None:
      session.channels.hold->store(HoldPosition::kNoHold);
      break;
    case AfterOutcome::Hold::Rule:
      apply_hold_rule(session);
      break;
  }
  // Without a new reason to store, an earlier halt record stays in place.
  if (plan.store_halt) session.halt = HaltRecord{current_account_email(session), *plan.store_halt};
  if (plan.publish) set_status(session, *plan.publish);
  if (!plan.wait) co_return true;
  // Any other end of the wait makes this false, which ends the session.
  co_return co_await wait_between_attempts(session, plan.wait->duration, plan.wait->kind) ==
      WaitEnd::NextAttempt;
}

asio::awaitable<void> run_attempts(Session& session) {
  for (;;) {
    const SessionOutcome outcome = co_await run_attempt(session);
    if (!co_await follow_outcome(session, outcome)) co_return;
  }
}

}  // namespace

asio::awaitable<void> run_session(Session session) {
  try {
    co_await run_attempts(session);
  } catch (const std::exception& e) {
    // Nothing may escape a detached task; the session ends as if stopped.
    log_warn(kSessionLogTarget, "session {}: ended by an error: {}", session.number, e.what());
  }
  // Outside the try, so it is logged once on both paths; after an error it follows the warning.
  log_info(kSessionLogTarget, "session {} stopped", session.number);
}

}  // namespace hushmark::client
