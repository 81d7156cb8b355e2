// The account's quota. Any body is read or refused with a positioned error; the durations read
// are never negative, and the texts read the same once written back.

#include <fmt/format.h>

#include "client/api/api_records.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/json_error_text.hpp"
#include "fuzz/json_string.hpp"

using namespace hushmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto quota = client::read_quota_body(fuzz::as_text(data, size));
  if (!quota) {
    fuzz::check(fuzz::is_json_error_text(quota.error()), "a refused body's error gives its place");
    return 0;
  }
  fuzz::check(quota->remaining.count() >= 0 && quota->purchased.count() >= 0,
              "quota durations are never negative");
  const std::string again =
      fmt::format(R"({{"email":{},"tier":{}}})", fuzz::json_string(quota->email),
                  fuzz::json_string(quota->tier));
  const auto reread = client::read_quota_body(again);
  fuzz::check(reread && reread->email == quota->email && reread->tier == quota->tier,
              "an accepted body reads the same once written back");
  return 0;
}
