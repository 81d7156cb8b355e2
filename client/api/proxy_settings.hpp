#pragma once
// Which proxy a request uses. libcurl alone ignores upper-case HTTP_PROXY and never bypasses
// loopback, so the rule is decided here and handed to it explicitly.

#include <optional>
#include <string>
#include <string_view>

namespace hushmark::client {

struct ProxySettings {
  bool disabled = false;                // a loopback base URL: no proxy at all
  std::optional<std::string> http;      // HTTP_PROXY / http_proxy
  std::optional<std::string> https;     // HTTPS_PROXY / https_proxy
  std::optional<std::string> all;       // ALL_PROXY / all_proxy
  std::optional<std::string> no_proxy;  // NO_PROXY / no_proxy

  // The standard variables (valid UTF-8, non-empty values only), or nothing at all when the
  // base URL is on loopback.
  static ProxySettings from_env(std::string_view base_url);

  // The proxy for a request URL (by its scheme); empty text means none.
  std::string proxy_for(std::string_view url) const;
};

// After "http://" or "https://", the URL begins with "127.0.0.1", "localhost" or "[::1]"
// (case-sensitive prefixes).
bool is_loopback_base_url(std::string_view base_url);

}  // namespace hushmark::client
