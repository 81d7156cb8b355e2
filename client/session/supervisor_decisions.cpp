#include "client/session/supervisor_decisions.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "client/session/policy/backoff.hpp"

namespace hushmark::client {

AfterOutcome plan_after_outcome(const SessionOutcome& outcome, const SessionTimings& timings) {
  return std::visit(
      [&timings](const auto& how) -> AfterOutcome {
        using T = std::decay_t<decltype(how)>;
        using Hold = AfterOutcome::Hold;
        if constexpr (std::is_same_v<T, SessionOutcome::EnterStatus>) {
          return {Hold::None, std::nullopt, how.status,
                  PlannedWait{timings.status_wait, WaitKind::Status}, false};
        } else if constexpr (std::is_same_v<T, SessionOutcome::ReconnectNow>) {
          return {Hold::Keep, std::nullopt, std::nullopt, std::nullopt, false};
        } else if constexpr (std::is_same_v<T, SessionOutcome::Retry>) {
          return {Hold::Keep, std::nullopt, SessionStatus{SessionStatus::Retrying{how.reason}},
                  PlannedWait{how.after, WaitKind::BackOff}, false};
        } else if constexpr (std::is_same_v<T, SessionOutcome::Halt>) {
          return {Hold::Rule, how.reason, SessionStatus{SessionStatus::Halted{how.reason}},
                  PlannedWait{timings.halt_wait, WaitKind::BackOff}, false};
        } else {
          return {Hold::Keep, std::nullopt, std::nullopt, std::nullopt, true};
        }
      },
      outcome.value);
}

std::optional<SessionOutcome> decide_after_access_token(const AccessTokenOutcome& outcome,
                                                        std::uint32_t attempts) {
  if (outcome.is<AccessTokenOutcome::Token>()) return std::nullopt;
  if (const auto* retry = outcome.get<AccessTokenOutcome::RetryAfter>()) {
    const auto after = std::max(retry->delay, backoff_base(attempts));
    return SessionOutcome{SessionOutcome::Retry{after, Problem::ServerUnavailable}};
  }
  return SessionOutcome{SessionOutcome::EnterStatus{SessionStatus{SessionStatus::SignedOut{}}}};
}

WaitDecision decide_wait_event(WaitKind kind, WaitEvent event, bool source_closed, bool halt_held) {
  using Then = WaitDecision::Then;
  WaitDecision d;
  switch (event) {
    case WaitEvent::Cancelled:
      d.then = Then::Stop;
      break;
    case WaitEvent::Deadline:
      d.then = Then::NextAttempt;
      break;
    case WaitEvent::Wake:
      d.then = Then::NextAttempt;
      d.take_recheck_flag = true;
      break;
    case WaitEvent::Tick:
      d.then = kind == WaitKind::BackOff ? Then::NextAttemptUnlessReady : Then::WaitAgain;
      break;
    case WaitEvent::AccountChanged:
      // With the service client gone there are no properties to speak of any more.
      d.then = source_closed ? Then::Stop : Then::NextAttempt;
      d.refresh_properties = !source_closed;
      break;
    case WaitEvent::SettingsChanged:
      d.then = source_closed ? Then::Stop : Then::NextAttempt;
      d.apply_settings = !source_closed;
      d.apply_hold_rule = !source_closed && kind == WaitKind::BackOff && halt_held;
      break;
    case WaitEvent::Audio:
      d.then = source_closed ? Then::Stop : Then::WaitAgain;
      d.push_audio = !source_closed;
      break;
  }
  return d;
}

bool halt_should_ask_quota(bool recheck_requested,
                           std::optional<std::chrono::steady_clock::time_point> last_quota_check,
                           std::chrono::steady_clock::time_point now,
                           std::chrono::nanoseconds debounce) {
  if (recheck_requested || !last_quota_check) return true;
  if (now < *last_quota_check) return false;
  return now - *last_quota_check >= debounce;
}

HaltVerdict halt_verdict_from_quota(HaltReason reason, const std::optional<QuotaInfo>& quota) {
  if (!quota) return HaltVerdict::StayHalted;
  if (reason == HaltReason::DeviceLimit && quota->tier == "free" &&
      quota->purchased == std::chrono::nanoseconds::zero())
    return HaltVerdict::StayHalted;
  return quota->remaining > std::chrono::nanoseconds::zero() ? HaltVerdict::GoOn
                                                             : HaltVerdict::StayHalted;
}

}  // namespace hushmark::client
