// The update feed's latest release. Any body is read or refused with a positioned error; what is
// read reads the same once written back.

#include <fmt/format.h>

#include "client/api/api_records.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/json_error_text.hpp"
#include "fuzz/json_string.hpp"

using namespace hushmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto release = client::read_release(fuzz::as_text(data, size));
  if (!release) {
    fuzz::check(fuzz::is_json_error_text(release.error()),
                "a refused body's error gives its place");
    return 0;
  }
  const std::string again =
      fmt::format(R"({{"version":{},"url":{}}})", fuzz::json_string(release->version),
                  fuzz::json_string(release->url));
  fuzz::check(client::read_release(again) == release,
              "an accepted body reads the same once written back");
  return 0;
}
