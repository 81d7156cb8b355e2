#pragma once
// Why the live service turned a connection away, as the session policy tells the cases apart.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

namespace hushmark::client {

struct RefusalReason {
  struct AuthExpired {
    friend bool operator==(const AuthExpired&, const AuthExpired&) = default;
  };
  struct SessionExists {
    friend bool operator==(const SessionExists&, const SessionExists&) = default;
  };
  struct DeviceLimit {
    friend bool operator==(const DeviceLimit&, const DeviceLimit&) = default;
  };
  struct QuotaExceeded {
    friend bool operator==(const QuotaExceeded&, const QuotaExceeded&) = default;
  };
  struct RecognizerUnavailable {
    friend bool operator==(const RecognizerUnavailable&, const RecognizerUnavailable&) = default;
  };
  // Anything else: the service's own words, as received.
  struct Server {
    std::string message;
    friend bool operator==(const Server&, const Server&) = default;
  };

  std::variant<AuthExpired, SessionExists, DeviceLimit, QuotaExceeded, RecognizerUnavailable,
               Server>
      reason;

  friend bool operator==(const RefusalReason&, const RefusalReason&) = default;
};

// The variant's name; Server adds its message in parentheses as a quoted text, so that a
// message from the service can neither break nor forge a log line.
std::string to_string(const RefusalReason& reason);

// A refusal from its code when the service gave one (compared exactly), otherwise from the
// phrases its message holds once lower-cased.
RefusalReason refusal_from_auth_error(const std::optional<std::string>& code,
                                      std::string_view message);

}  // namespace hushmark::client

template <>
struct fmt::formatter<hushmark::client::RefusalReason> : fmt::formatter<std::string_view> {
  auto format(const hushmark::client::RefusalReason& reason, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(reason), ctx);
  }
};
