#include "src/plugin/update_feed_url.hpp"

#include <fmt/format.h>

#include "client/auth/endpoints.hpp"
#include "platform/platform_names.hpp"

namespace hushmark::obs {

std::string update_feed_url(std::string_view site_url, std::string_view platform) {
  return fmt::format("{}/downloads/obs/latest-{}.json", client::trim_trailing_slashes(site_url),
                     platform);
}

std::string update_feed_url(std::string_view site_url) {
  return update_feed_url(site_url, platform::kOsName);
}

}  // namespace hushmark::obs
