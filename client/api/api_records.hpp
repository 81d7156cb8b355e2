#pragma once
// The answers of the service's HTTP API and of the update feed, and how each is read.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace hushmark::client {

struct DeviceCode {
  std::string code;         // shown to the user
  std::string device_code;  // used for polling
  std::chrono::steady_clock::time_point deadline;
};

// The answer to one poll: still waiting for the user, or confirmed with the session's refresh
// token.
struct DevicePoll {
  struct Pending {
    friend bool operator==(const Pending&, const Pending&) = default;
  };
  struct Authorized {
    std::string refresh_token;
    std::string email;  // empty when the answer names no user
    friend bool operator==(const Authorized&, const Authorized&) = default;
  };
  std::variant<Pending, Authorized> state;

  friend bool operator==(const DevicePoll&, const DevicePoll&) = default;
};

struct TokenPair {
  std::string access_token;
  std::string refresh_token;
};

struct QuotaInfo {
  std::string email;
  std::string tier;
  std::chrono::nanoseconds remaining{0};
  std::chrono::nanoseconds purchased{0};
  friend bool operator==(const QuotaInfo&, const QuotaInfo&) = default;
};

struct Release {
  std::string version;
  std::string url;
  friend bool operator==(const Release&, const Release&) = default;
};

// Bodies as they arrive; each reader gives the JSON reader's description on failure.
struct DeviceCodeBody {
  std::string code, device_code, expires_at;
};
struct DevicePollBody {
  std::string status;
  std::optional<std::string> user_email;  // none: `user` null or missing
  std::optional<std::string> refresh_token;
};
struct TokenRefreshBody {
  std::optional<std::string> refresh_token;  // `refreshToken`
};

std::expected<DeviceCodeBody, std::string> read_device_code_body(std::string_view body);
std::expected<DevicePollBody, std::string> read_device_poll_body(std::string_view body);
std::expected<TokenRefreshBody, std::string> read_token_refresh_body(std::string_view body);
std::expected<QuotaInfo, std::string> read_quota_body(std::string_view body);
std::expected<Release, std::string> read_release(std::string_view body);

// Seconds (with a fraction) as a duration: negative or not a number gives 0, too large
// saturates.
std::chrono::nanoseconds seconds_to_duration(double seconds);

// How long the sign-in code stays usable: the time to its expiry when that is from 30 s to
// 3600 s, else 600 s.
std::chrono::nanoseconds device_code_window(
    std::chrono::sys_time<std::chrono::nanoseconds> expires_at,
    std::chrono::sys_time<std::chrono::nanoseconds> now);

}  // namespace hushmark::client
