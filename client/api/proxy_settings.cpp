/*
 * Reads the proxy variables once and later answers, for a request URL, which proxy applies.
 * from_env settles the loopback question from the base URL and stores it in `disabled`; proxy_for
 * then works from the stored fields alone, so later changes to the environment do not reach an
 * existing ProxySettings.
 */
#include "client/api/proxy_settings.hpp"

#include "platform/environment.hpp"

namespace hushmark::client {

bool is_loopback_base_url(std::string_view url) {
  if (url.starts_with("http://"))
    url.remove_prefix(7);
  else if (url.starts_with("https://"))
    url.remove_prefix(8);
  return url.starts_with("127.0.0.1") || url.starts_with("localhost") || url.starts_with("[::1]");
}

namespace {

std::optional<std::string> first_set(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    auto value = platform::env_text(name);
    // An empty upper-case variable does not end the search: with HTTP_PROXY set to "" and
    // http_proxy to "p:1", the result is "p:1".
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

ProxySettings ProxySettings::from_env(std::string_view base_url) {
  ProxySettings settings;
  if (is_loopback_base_url(base_url)) {
    settings.disabled = true;
    return settings;
  }
  settings.http = first_set("HTTP_PROXY", "http_proxy");
  settings.https = first_set("HTTPS_PROXY", "https_proxy");
  settings.all = first_set("ALL_PROXY", "all_proxy");
  settings.no_proxy = first_set("NO_PROXY", "no_proxy");
  return settings;
}

std::string ProxySettings::proxy_for(std::string_view url) const {
  if (disabled) return {};
  const std::optional<std::string>* specific = nullptr;
  if (starts_with_ignoring_case(url, "https://"))
    specific = &https;
  else if (starts_with_ignoring_case(url, "http://"))
    specific = &http;
  // The scheme's own proxy wins over `all`. A URL with another scheme leaves `specific` null and
  // can only get `all`.
  if (specific && *specific) return **specific;
  if (all) return *all;
  return {};
}

}  // namespace hushmark::client
