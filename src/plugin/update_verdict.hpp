#pragma once
// What the update check makes of a published version next to the module's own.

#include <string_view>

namespace hushmark::obs {

enum class UpdateVerdict {
  Unparsable,  // the published version is not a version triple
  NotNewer,    // equal or older
  Newer,
};

// Compares as version triples. A module version that does not parse makes nothing newer.
UpdateVerdict judge_published_version(std::string_view published, std::string_view own);

}  // namespace hushmark::obs
