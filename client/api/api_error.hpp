#pragma once
// The error of every HTTP API call: five kinds, each with its display text.

#include <chrono>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace hushmark::client {

struct ApiError {
  enum class Kind {
    SessionInvalid,
    Blocked,
    TooManyRequests,
    ServiceUnavailable,
    UnexpectedResponse
  };

  Kind kind;
  std::chrono::nanoseconds wait{0};  // TooManyRequests
  std::string text;                  // ServiceUnavailable, UnexpectedResponse

  static ApiError session_invalid() { return {Kind::SessionInvalid, {}, {}}; }
  static ApiError blocked() { return {Kind::Blocked, {}, {}}; }
  static ApiError too_many_requests(std::chrono::nanoseconds wait) {
    return {Kind::TooManyRequests, wait, {}};
  }
  static ApiError service_unavailable(std::string text) {
    return {Kind::ServiceUnavailable, {}, std::move(text)};
  }
  static ApiError unexpected_response(std::string text) {
    return {Kind::UnexpectedResponse, {}, std::move(text)};
  }

  friend bool operator==(const ApiError&, const ApiError&) = default;
};

std::string to_string(const ApiError& error);

// "{code} {standard reason phrase}", or "{code} <unknown status code>".
std::string status_text(long code);
// The standard reason phrase of a status code; empty when it has none.
std::string_view reason_phrase(long code);

}  // namespace hushmark::client

template <>
struct fmt::formatter<hushmark::client::ApiError> : fmt::formatter<std::string_view> {
  auto format(const hushmark::client::ApiError& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(e), ctx);
  }
};
