#pragma once
// The notice of a newer release: shown only for a link that a click can safely open.

#include <optional>
#include <string_view>

#include "client/api/api_records.hpp"
#include "src/filter/properties/text_line.hpp"

namespace hushmark::obs {

// Longer than "https://", beginning with it, with no white-space or control character.
bool update_url_shown(std::string_view url);

// Update.Available with the release's version and url (escaped), as a warning; none without a
// release or for a url that is not shown.
std::optional<TextLine> update_line(const std::optional<client::Release>& release);

}  // namespace hushmark::obs
