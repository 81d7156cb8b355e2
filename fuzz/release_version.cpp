// The version text the update feed publishes. Any text is read or refused; what is read reads the
// same once written back plainly or with the loose forms around it, and the verdict against the
// module's version agrees with the reading.

#include <fmt/format.h>

#include "fuzz/fuzz_check.hpp"
#include "src/plugin/update_verdict.hpp"
#include "src/plugin/version_triple.hpp"

using namespace hushmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto triple = obs::parse_version(text);
  const auto verdict = obs::judge_published_version(text, "1.1.3");
  fuzz::check((verdict == obs::UpdateVerdict::Unparsable) == !triple,
              "a version is unparsable exactly when it does not read");
  if (!triple) return 0;

  const std::string plain = fmt::format("{}.{}.{}", triple->major, triple->minor, triple->patch);
  fuzz::check(obs::parse_version(plain) == triple, "a read version reads the same written back");
  fuzz::check(obs::parse_version(" \tvv" + plain + "\r\n") == triple,
              "white space and leading v's around a version change nothing");
  fuzz::check((verdict == obs::UpdateVerdict::Newer) == (*triple > obs::VersionTriple{1, 1, 3}),
              "a version is newer exactly when its triple is greater");
  fuzz::check(obs::judge_published_version(text, plain) == obs::UpdateVerdict::NotNewer,
              "a version is never newer than itself");
  return 0;
}
