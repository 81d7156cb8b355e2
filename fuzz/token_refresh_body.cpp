// The answer to a token refresh. Any body is read or refused with a positioned error; what is
// read reads the same once written back.

#include <fmt/format.h>

#include "client/api/api_records.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/json_error_text.hpp"
#include "fuzz/json_string.hpp"

using namespace hushmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto body = client::read_token_refresh_body(fuzz::as_text(data, size));
  if (!body) {
    fuzz::check(fuzz::is_json_error_text(body.error()), "a refused body's error gives its place");
    return 0;
  }
  const std::string again =
      body->refresh_token
          ? fmt::format(R"({{"refreshToken":{}}})", fuzz::json_string(*body->refresh_token))
          : std::string(R"({"refreshToken":null})");
  const auto reread = client::read_token_refresh_body(again);
  fuzz::check(reread && reread->refresh_token == body->refresh_token,
              "an accepted body reads the same once written back");
  return 0;
}
