// The answer to a sign-in poll. Any body is read or refused with a positioned error; what is
// read reads the same once written back.

#include <fmt/format.h>

#include "client/api/api_records.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/json_error_text.hpp"
#include "fuzz/json_string.hpp"

using namespace hushmark;

namespace {

std::string json_string_or_null(const std::optional<std::string>& text) {
  return text ? fuzz::json_string(*text) : std::string("null");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto body = client::read_device_poll_body(fuzz::as_text(data, size));
  if (!body) {
    fuzz::check(fuzz::is_json_error_text(body.error()), "a refused body's error gives its place");
    return 0;
  }
  const std::string user =
      body->user_email ? fmt::format(R"({{"email":{}}})", fuzz::json_string(*body->user_email))
                       : std::string("null");
  const std::string again =
      fmt::format(R"({{"status":{},"user":{},"refresh_token":{}}})",
                  fuzz::json_string(body->status), user, json_string_or_null(body->refresh_token));
  const auto reread = client::read_device_poll_body(again);
  fuzz::check(reread && reread->status == body->status && reread->user_email == body->user_email &&
                  reread->refresh_token == body->refresh_token,
              "an accepted body reads the same once written back");
  return 0;
}
