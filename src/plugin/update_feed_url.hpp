#pragma once
// Where the site publishes the newest release of the module for one platform.

#include <string>
#include <string_view>

namespace hushmark::obs {

// "{site}/downloads/obs/latest-{platform}.json", the site URL without its trailing '/'s.
std::string update_feed_url(std::string_view site_url, std::string_view platform);
// The same for the platform this build is for.
std::string update_feed_url(std::string_view site_url);

}  // namespace hushmark::obs
