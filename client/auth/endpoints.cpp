/*
 * Picks the service's URLs and builds links to its site pages. from_env starts from a full set of
 * defaults and replaces single fields, so an unset variable leaves its default in place. The page
 * functions share one helper that trims the site URL, adds the language prefix and appends the
 * page.
 */
#include "client/auth/endpoints.hpp"

#include "platform/environment.hpp"

namespace hushmark::client {

Endpoints Endpoints::production() {
  return {"https://" HUSHMARK_SERVICE_DOMAIN, "https://" HUSHMARK_SERVICE_DOMAIN "/api/v1",
          "wss://" HUSHMARK_SERVICE_DOMAIN "/live-ws/ws"};
}

// The loopback spelling matters: the HTTP client goes without a proxy for it.
Endpoints Endpoints::development() {
  return {"http://127.0.0.1:3000", "http://127.0.0.1:5001/api/v1", "ws://127.0.0.1:8090/ws"};
}

Endpoints Endpoints::from_env() {
  Endpoints endpoints = platform::env_present("HUSHMARK_DEV") ? development() : production();
  // The overrides are independent: with only the API URL set, the site and WebSocket URLs stay as
  // chosen above.
  if (auto v = platform::env_text("HUSHMARK_SITE_URL")) endpoints.site_url = std::move(*v);
  if (auto v = platform::env_text("HUSHMARK_API_URL")) endpoints.api_url = std::move(*v);
  if (auto v = platform::env_text("HUSHMARK_WS_URL")) endpoints.ws_url = std::move(*v);
  return endpoints;
}

// The result is a view into the caller's text and must not outlive it; a text of slashes alone
// becomes empty.
std::string_view trim_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return url;
}

namespace {

std::string site_page(std::string_view site_url, bool english_site, std::string_view page) {
  // Each page starts with its own '/', so "site//" and "site" both give "site/en/link" on the
  // English site.
  std::string out(trim_trailing_slashes(site_url));
  if (english_site) out += "/en";
  out += page;
  return out;
}

}  // namespace

std::string link_url(std::string_view site_url, bool english_site, std::string_view code) {
  std::string out = site_page(site_url, english_site, "/link?code=");
  // The code is not escaped here, so it must already suit a query value.
  out += code;
  return out;
}

std::string link_page_label(std::string_view site_url, bool english_site) {
  std::string_view site = trim_trailing_slashes(site_url);
  // The match is case-sensitive, and any other scheme stays in the label.
  if (site.starts_with("https://"))
    site.remove_prefix(8);
  else if (site.starts_with("http://"))
    site.remove_prefix(7);
  return site_page(site, english_site, "/link");
}

std::string help_url(std::string_view site_url, bool english_site) {
  return site_page(site_url, english_site, "/obs#faq");
}

std::string pricing_url(std::string_view site_url, bool english_site) {
  return site_page(site_url, english_site, "/pricing#obs");
}

}  // namespace hushmark::client
