#pragma once
// What a session publishes about itself: the status the properties show and the log records.

#include <string>
#include <variant>

#include <fmt/format.h>

#include "client/auth/account_state.hpp"

namespace hushmark::client {

// Why a session waits before its next attempt.
enum class Problem { Offline, ServerUnavailable, RecognizerUnavailable, AccountInUse, RateLimited };

// Why a session stopped trying until the quota allows again.
enum class HaltReason { QuotaExhausted, DeviceLimit };

struct SessionStatus {
  struct SignedOut {
    friend bool operator==(const SignedOut&, const SignedOut&) = default;
  };
  struct Disabled {
    friend bool operator==(const Disabled&, const Disabled&) = default;
  };
  struct Standby {
    friend bool operator==(const Standby&, const Standby&) = default;
  };
  struct NoAudio {
    friend bool operator==(const NoAudio&, const NoAudio&) = default;
  };
  struct Connecting {
    friend bool operator==(const Connecting&, const Connecting&) = default;
  };
  // Live; the plan's time left is as of the moment the status was stored.
  struct Active {
    Plan plan;
    friend bool operator==(const Active&, const Active&) = default;
  };
  struct Retrying {
    Problem problem = Problem::Offline;
    friend bool operator==(const Retrying&, const Retrying&) = default;
  };
  struct Halted {
    HaltReason reason = HaltReason::QuotaExhausted;
    friend bool operator==(const Halted&, const Halted&) = default;
  };
  // Another filter's session is live; holder is that filter's parent source name.
  struct Busy {
    std::string holder;
    friend bool operator==(const Busy&, const Busy&) = default;
  };

  std::variant<SignedOut, Disabled, Standby, NoAudio, Connecting, Active, Retrying, Halted, Busy>
      value{Connecting{}};

  friend bool operator==(const SessionStatus&, const SessionStatus&) = default;
};

std::string_view to_string(Problem problem);
std::string_view to_string(HaltReason reason);
// The log form: Connecting, Retrying(Offline), Active(Plan { tier: "pro", remaining: 60s }),
// Busy { holder: "Mic" }, the holder escaped as a quoted text.
std::string to_string(const SessionStatus& status);

}  // namespace hushmark::client

template <>
struct fmt::formatter<hushmark::client::SessionStatus> : fmt::formatter<std::string_view> {
  auto format(const hushmark::client::SessionStatus& status, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(status), ctx);
  }
};
