// The sign-in code answer. Any body is read or refused with a positioned error; what is read
// reads the same once written back, and its expiry, when it is a time, gives a usable window.

#include <fmt/format.h>

#include "client/api/api_records.hpp"
#include "client/api/rfc3339.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/json_error_text.hpp"
#include "fuzz/json_string.hpp"

using namespace hushmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto body = client::read_device_code_body(fuzz::as_text(data, size));
  if (!body) {
    fuzz::check(fuzz::is_json_error_text(body.error()), "a refused body's error gives its place");
    return 0;
  }
  const std::string again = fmt::format(
      R"({{"code":{},"device_code":{},"expires_at":{}}})", fuzz::json_string(body->code),
      fuzz::json_string(body->device_code), fuzz::json_string(body->expires_at));
  const auto reread = client::read_device_code_body(again);
  fuzz::check(reread && reread->code == body->code && reread->device_code == body->device_code &&
                  reread->expires_at == body->expires_at,
              "an accepted body reads the same once written back");

  const auto expires_at = client::parse_rfc3339_utc(body->expires_at);
  if (!expires_at) return 0;
  using namespace std::chrono;
  // The epoch and a recent day: the earliest and a typical clock reading.
  for (const client::UtcTime now : {client::UtcTime{}, client::UtcTime{sys_days{2026y / 1 / 1}}}) {
    const nanoseconds window = client::device_code_window(*expires_at, now);
    fuzz::check(window >= seconds{30} && window <= seconds{3600},
                "the sign-in window lies within its bounds");
  }
  return 0;
}
