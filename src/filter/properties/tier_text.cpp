#include "src/filter/properties/tier_text.hpp"

#include "client/core/unicode_text.hpp"
#include "platform/text.hpp"
#include "src/filter/properties/html_escape.hpp"
#include "src/lib/locale.hpp"

namespace hushmark::obs {

std::string tier_text(std::string_view tier) {
  struct Known {
    std::string_view tier;
    const char* key;
  };
  static constexpr Known kKnown[] = {
      {"pro", "Tier.Pro"},       {"free", "Tier.Free"},       {"start", "Tier.Start"},
      {"studio", "Tier.Studio"}, {"premium", "Tier.Premium"},
  };
  for (const auto& known : kKnown)
    if (tier == known.tier) return locale_text(known.key);
  if (tier.empty()) return {};
  // The tier comes from the service's JSON and so is valid UTF-8; repaired all the same, since
  // case mapping is defined on valid text only.
  return html_escape(client::upper_case_first(platform::repair_utf8(tier)));
}

}  // namespace hushmark::obs
