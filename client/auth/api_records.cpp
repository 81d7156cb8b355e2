/*
 * Reads JSON bodies into plain records. Each reader parses the tree, views its root as a record,
 * takes the fields one by one and returns the first error it meets, so a caller gets a whole
 * record or an error text, never a half-filled record. Two helpers deal with time:
 * seconds_to_duration converts the quota figures, and device_code_window turns an expiry time into
 * a bounded waiting span.
 */
#include "client/auth/api_records.hpp"

#include <cmath>
#include <limits>

#include "client/auth/json_tree.hpp"

namespace hushmark::client {

namespace {

// T cannot be deduced from the text, so each call names the record type of its reader.
template <class T>
std::expected<T, std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

}  // namespace

std::expected<DeviceCodeBody, std::string> read_device_code_body(std::string_view body) {
  auto doc = parse_json_tree(body);
  if (!doc) return fail<DeviceCodeBody>(doc.error());
  auto record = JsonRecord::of(*doc, "struct Body");
  if (!record) return fail<DeviceCodeBody>(record.error());
  DeviceCodeBody out;
  auto code = record->required_string("code");
  if (!code) return fail<DeviceCodeBody>(code.error());
  auto device_code = record->required_string("device_code");
  if (!device_code) return fail<DeviceCodeBody>(device_code.error());
  // Kept as text and not parsed here, so a malformed time does not make this reader fail.
  auto expires_at = record->required_string("expires_at");
  if (!expires_at) return fail<DeviceCodeBody>(expires_at.error());
  out.code = std::move(*code);
  out.device_code = std::move(*device_code);
  out.expires_at = std::move(*expires_at);
  return out;
}

std::expected<DevicePollBody, std::string> read_device_poll_body(std::string_view body) {
  auto doc = parse_json_tree(body);
  if (!doc) return fail<DevicePollBody>(doc.error());
  auto record = JsonRecord::of(*doc, "struct Body");
  if (!record) return fail<DevicePollBody>(record.error());
  DevicePollBody out;
  auto status = record->required_string("status");
  if (!status) return fail<DevicePollBody>(status.error());
  out.status = std::move(*status);
  auto user = record->member("user");
  if (!user) return fail<DevicePollBody>(user.error());
  // A null pointer or a JSON null skips the block and leaves user_email at its default; a value of
  // any other type than object is an error.
  if (*user && (*user)->type != JsonNode::Type::Null) {
    if ((*user)->type != JsonNode::Type::Object)
      return fail<DevicePollBody>(
          record->error(std::string("invalid type: ") + std::string(json_type_name(**user)) + ", expected struct User"));
    JsonRecord user_record(**user, record->position());
    auto email = user_record.string_or_empty("email");
    if (!email) return fail<DevicePollBody>(email.error());
    out.user_email = std::move(*email);
  }
  auto refresh = record->optional_string("refresh_token");
  if (!refresh) return fail<DevicePollBody>(refresh.error());
  out.refresh_token = std::move(*refresh);
  return out;
}

std::expected<TokenRefreshBody, std::string> read_token_refresh_body(std::string_view body) {
  auto doc = parse_json_tree(body);
  if (!doc) return fail<TokenRefreshBody>(doc.error());
  auto record = JsonRecord::of(*doc, "struct Body");
  if (!record) return fail<TokenRefreshBody>(record.error());
  // This key is in camel case, unlike "refresh_token" in the poll body.
  auto refresh = record->optional_string("refreshToken");
  if (!refresh) return fail<TokenRefreshBody>(refresh.error());
  return TokenRefreshBody{std::move(*refresh)};
}

std::chrono::nanoseconds seconds_to_duration(double seconds) {
  // The negated form also catches NaN, for which every ordering comparison is false; zero and
  // negative numbers give zero as well.
  if (!(seconds > 0)) return std::chrono::nanoseconds{0};
  const double ns = seconds * 1e9;
  // The 64-bit maximum rounds up to 2^63 as a double, so >= stops the first value that the cast
  // below could not hold. For example, 1e10 seconds is 1e19 ns and gives the maximum, as does
  // infinity.
  if (ns >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return std::chrono::nanoseconds::max();
  return std::chrono::nanoseconds{static_cast<std::int64_t>(std::llround(ns))};
}

std::expected<QuotaInfo, std::string> read_quota_body(std::string_view body) {
  auto doc = parse_json_tree(body);
  if (!doc) return fail<QuotaInfo>(doc.error());
  auto record = JsonRecord::of(*doc, "struct Body");
  if (!record) return fail<QuotaInfo>(record.error());
  auto email = record->string_or_empty("email");
  if (!email) return fail<QuotaInfo>(email.error());
  auto tier = record->string_or_empty("tier");
  if (!tier) return fail<QuotaInfo>(tier.error());
  // An error in either number fails the whole body, even though both have a zero default.
  auto remaining = record->number_or_zero("remaining_seconds");
  if (!remaining) return fail<QuotaInfo>(remaining.error());
  auto purchased = record->number_or_zero("purchased_seconds");
  if (!purchased) return fail<QuotaInfo>(purchased.error());
  return QuotaInfo{std::move(*email), std::move(*tier), seconds_to_duration(*remaining),
                   seconds_to_duration(*purchased)};
}

std::expected<Release, std::string> read_release(std::string_view body) {
  auto doc = parse_json_tree(body);
  if (!doc) return fail<Release>(doc.error());
  auto record = JsonRecord::of(*doc, "struct Release");
  if (!record) return fail<Release>(record.error());
  auto version = record->required_string("version");
  if (!version) return fail<Release>(version.error());
  auto url = record->required_string("url");
  if (!url) return fail<Release>(url.error());
  return Release{std::move(*version), std::move(*url)};
}

std::chrono::nanoseconds device_code_window(std::chrono::sys_time<std::chrono::nanoseconds> expires_at,
                                            std::chrono::sys_time<std::chrono::nanoseconds> now) {
  using namespace std::chrono;
  // The bounds hold to the tenth of a microsecond.
  using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;
  // floor rounds down to whole ticks of 100 ns before the bounds are checked: 50 ns over 3600 s
  // becomes exactly 3600 s and passes, while 50 ns short of 30 s becomes 29.9999999 s and does
  // not.
  const auto left = floor<Ticks>(expires_at - now);
  if (left >= seconds{30} && left <= seconds{3600}) return duration_cast<nanoseconds>(left);
  // An expiry that is past, too near or too far is replaced by ten minutes: 20 s left gives 600 s,
  // while 45 s left stays 45 s.
  return seconds{600};
}

}  // namespace hushmark::client
