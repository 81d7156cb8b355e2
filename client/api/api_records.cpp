/*
 * Turns the JSON bodies of API answers into plain structs. A reader passes the body and its fixed
 * schema to the JSON reader, hands back the error's description on a mismatch, and otherwise
 * copies the fields out. Two helpers do time arithmetic: one converts fractional seconds from the
 * quota body, the other picks how long a sign-in code is usable. Nothing is kept between calls
 * except the schemas.
 */
#include "client/api/api_records.hpp"

#include <cmath>
#include <limits>

#include "client/core/json_reader.hpp"

namespace hushmark::client {

namespace {

// T stands for the caller's record type and cannot be deduced from the error, so callers name it.
template <class T>
std::expected<T, std::string> fail(const JsonError& error) {
  return std::unexpected(error.description());
}

// The function-local static is built on the first call, and the language makes that first call
// thread-safe.
const JsonSchema& device_code_schema() {
  static const JsonSchema schema = JsonSchema::object(
      {required("code", JsonSchema::string()), required("device_code", JsonSchema::string()),
       required("expires_at", JsonSchema::string())});
  return schema;
}

// A null `user` or `refresh_token` is accepted like a missing one.
const JsonSchema& device_poll_schema() {
  static const JsonSchema user = JsonSchema::object({optional("email", JsonSchema::string())});
  static const JsonSchema schema = JsonSchema::object(
      {required("status", JsonSchema::string()), optional("user", user.or_null()),
       optional("refresh_token", JsonSchema::string().or_null())});
  return schema;
}

const JsonSchema& token_refresh_schema() {
  static const JsonSchema schema =
      JsonSchema::object({optional("refreshToken", JsonSchema::string().or_null())});
  return schema;
}

// No field is required, so an empty object passes.
const JsonSchema& quota_schema() {
  static const JsonSchema schema = JsonSchema::object(
      {optional("email", JsonSchema::string()), optional("tier", JsonSchema::string()),
       optional("remaining_seconds", JsonSchema::number()),
       optional("purchased_seconds", JsonSchema::number())});
  return schema;
}

const JsonSchema& release_schema() {
  static const JsonSchema schema = JsonSchema::object(
      {required("version", JsonSchema::string()), required("url", JsonSchema::string())});
  return schema;
}

}  // namespace

std::expected<DeviceCodeBody, std::string> read_device_code_body(std::string_view body) {
  auto value = JsonReader::read(body, device_code_schema());
  if (!value) return fail<DeviceCodeBody>(value.error());
  const auto& o = value->as_object();
  return DeviceCodeBody{o.string_or("code"), o.string_or("device_code"), o.string_or("expires_at")};
}

std::expected<DevicePollBody, std::string> read_device_poll_body(std::string_view body) {
  auto value = JsonReader::read(body, device_poll_schema());
  if (!value) return fail<DevicePollBody>(value.error());
  const auto& o = value->as_object();
  DevicePollBody out;
  out.status = o.string_or("status");
  // user_email stays unset without a user object; with one it is set even if the email is missing.
  if (const JsonObject* user = o.object("user")) out.user_email = user->string_or("email");
  out.refresh_token = o.optional_string("refresh_token");
  return out;
}

std::expected<TokenRefreshBody, std::string> read_token_refresh_body(std::string_view body) {
  auto value = JsonReader::read(body, token_refresh_schema());
  if (!value) return fail<TokenRefreshBody>(value.error());
  return TokenRefreshBody{value->as_object().optional_string("refreshToken")};
}

std::chrono::nanoseconds seconds_to_duration(double seconds) {
  // Written as a negated comparison so that NaN, which compares false with everything, also gives
  // zero.
  if (!(seconds > 0)) return std::chrono::nanoseconds{0};
  const double ns = seconds * 1e9;
  // As a double the limit rounds up to 2^63, so >= is needed to keep the cast below in range.
  // Infinity ends here too.
  if (ns >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
    return std::chrono::nanoseconds::max();
  // Rounds to the nearest nanosecond: 1.5 s gives 1500000000.
  return std::chrono::nanoseconds{static_cast<std::int64_t>(std::llround(ns))};
}

std::expected<QuotaInfo, std::string> read_quota_body(std::string_view body) {
  auto value = JsonReader::read(body, quota_schema());
  if (!value) return fail<QuotaInfo>(value.error());
  const auto& o = value->as_object();
  return QuotaInfo{o.string_or("email"), o.string_or("tier"),
                   seconds_to_duration(o.number_or("remaining_seconds")),
                   seconds_to_duration(o.number_or("purchased_seconds"))};
}

std::expected<Release, std::string> read_release(std::string_view body) {
  auto value = JsonReader::read(body, release_schema());
  if (!value) return fail<Release>(value.error());
  const auto& o = value->as_object();
  return Release{o.string_or("version"), o.string_or("url")};
}

std::chrono::nanoseconds device_code_window(
    std::chrono::sys_time<std::chrono::nanoseconds> expires_at,
    std::chrono::sys_time<std::chrono::nanoseconds> now) {
  using namespace std::chrono;
  // The bounds hold to the tenth of a microsecond.
  using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;
  // Rounding down comes before the range check: 3600 s plus 50 ns becomes 3600 s and is accepted,
  // while 30 s minus 50 ns becomes 29.9999999 s and gives 600 s. An expiry already past is
  // negative and gives 600 s as well.
  const auto left = floor<Ticks>(expires_at - now);
  if (left >= seconds{30} && left <= seconds{3600}) return duration_cast<nanoseconds>(left);
  return seconds{600};
}

}  // namespace hushmark::client
