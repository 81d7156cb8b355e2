#pragma once
// The plan's tier as shown: the known tiers in the user's language, any other one as the service
// names it with a capital first letter.

#include <string>
#include <string_view>

namespace hushmark::obs {

// Ready to insert into a rich text: an unknown tier is escaped.
std::string tier_text(std::string_view tier);

}  // namespace hushmark::obs
