/*
 * Turns a status and its parts into log text: a visitor picks the text by the alternative the
 * variant holds, and a plan, problem or reason inside it is rendered by its own to_string.
 */
#include "client/session/session_status.hpp"

#include <fmt/format.h>

#include "client/core/quoted_text.hpp"

namespace hushmark::client {

std::string_view to_string(Problem problem) {
  switch (problem) {
    case Problem::Offline:
      return "Offline";
    case Problem::ServerUnavailable:
      return "ServerUnavailable";
    case Problem::RecognizerUnavailable:
      return "RecognizerUnavailable";
    case Problem::AccountInUse:
      return "AccountInUse";
    case Problem::RateLimited:
      return "RateLimited";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new Problem lacks its case.
  return "Offline";
}

std::string_view to_string(HaltReason reason) {
  return reason == HaltReason::DeviceLimit ? "DeviceLimit" : "QuotaExhausted";
}

namespace {

// One overload per alternative of the variant: std::visit does not compile if a new status is
// added without its own here.
struct StatusText {
  std::string operator()(const SessionStatus::SignedOut&) const { return "SignedOut"; }
  std::string operator()(const SessionStatus::Disabled&) const { return "Disabled"; }
  std::string operator()(const SessionStatus::Standby&) const { return "Standby"; }
  std::string operator()(const SessionStatus::NoAudio&) const { return "NoAudio"; }
  std::string operator()(const SessionStatus::Connecting&) const { return "Connecting"; }
  std::string operator()(const SessionStatus::Active& s) const {
    return fmt::format("Active({})", to_string(s.plan));
  }
  std::string operator()(const SessionStatus::Retrying& s) const {
    return fmt::format("Retrying({})", to_string(s.problem));
  }
  std::string operator()(const SessionStatus::Halted& s) const {
    return fmt::format("Halted({})", to_string(s.reason));
  }
  std::string operator()(const SessionStatus::Busy& s) const {
    // Doubled braces are fmt's escape for literal ones, so a holder Mic reads Busy { holder: "Mic"
    // }.
    return fmt::format("Busy {{ holder: {} }}", quoted_text(s.holder));
  }
};

}  // namespace

std::string to_string(const SessionStatus& status) {
  return std::visit(StatusText{}, status.value);
}

}  // namespace hushmark::client
