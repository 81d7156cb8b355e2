/*
 * Parses the published text first, so an unreadable one is Unparsable even when the module's own
 * version does not parse either.
 */
#include "src/plugin/update_verdict.hpp"

#include "src/plugin/version_triple.hpp"

namespace hushmark::obs {

UpdateVerdict judge_published_version(std::string_view published, std::string_view own) {
  const auto published_triple = parse_version(published);
  if (!published_triple) return UpdateVerdict::Unparsable;
  const auto own_triple = parse_version(own);
  if (!own_triple || !(*published_triple > *own_triple)) return UpdateVerdict::NotNewer;
  return UpdateVerdict::Newer;
}

}  // namespace hushmark::obs
