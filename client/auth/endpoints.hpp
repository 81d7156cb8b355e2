#pragma once
// Where the service lives (site, HTTP API, live WebSocket) and the site pages the module links.

#include <string>
#include <string_view>

namespace hushmark::client {

// The production domain is fixed when the module is built.
#ifndef HUSHMARK_SERVICE_DOMAIN
#define HUSHMARK_SERVICE_DOMAIN "hushmark.app"
#endif

struct Endpoints {
  std::string site_url;
  std::string api_url;
  std::string ws_url;

  // HUSHMARK_DEV (by presence) picks the development defaults; HUSHMARK_SITE_URL,
  // HUSHMARK_API_URL and HUSHMARK_WS_URL, when set to valid UTF-8, override one field each,
  // verbatim.
  static Endpoints from_env();
  static Endpoints production();
  static Endpoints development();

  friend bool operator==(const Endpoints&, const Endpoints&) = default;
};

// The sign-in link that carries the code the user confirms.
std::string link_url(std::string_view site_url, bool english_site, std::string_view code);
// The sign-in page as shown to the user, without the scheme.
std::string link_page_label(std::string_view site_url, bool english_site);
std::string help_url(std::string_view site_url, bool english_site);
std::string pricing_url(std::string_view site_url, bool english_site);

// The site URL without any trailing '/'.
std::string_view trim_trailing_slashes(std::string_view url);

}  // namespace hushmark::client
