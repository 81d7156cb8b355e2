/*
 * Decides whether a release is announced and builds its line, checking the raw url before escaping
 * it for the text.
 */
#include "src/filter/properties/update_line.hpp"

#include "client/core/unicode_text.hpp"
#include "src/filter/properties/html_escape.hpp"

namespace hushmark::obs {

bool update_url_shown(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  return url.size() > kScheme.size() && url.starts_with(kScheme) &&
         !client::has_space_or_control(url);
}

std::optional<TextLine> update_line(const std::optional<client::Release>& release) {
  if (!release || !update_url_shown(release->url)) return std::nullopt;
  return TextLine{"Update.Available",
                  {{"version", html_escape(release->version)}, {"url", html_escape(release->url)}},
                  OBS_TEXT_INFO_WARNING};
}

}  // namespace hushmark::obs
