/*
 * Checks how the three service URLs are chosen from the environment and how page links are built
 * from the site URL. The development flag picks one of two sets of defaults, and then each URL
 * variable can replace its own entry. Values that are not UTF-8 are ignored for URLs, yet the flag
 * counts even then. The link helpers trim the site URL and add the language part, so overrides can
 * be kept exactly as given.
 */
#include "client/auth/endpoints.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/text.hpp"
#include "tests/support/env_guard.hpp"

namespace hushmark::client {
namespace {

using platform::is_valid_utf8;
using testing::EnvGuard;

// Every test that reads the endpoints calls this first, so variables set on the developer's
// machine cannot change the expected defaults.
void clear_endpoint_vars(EnvGuard& env) {
  env.unset("HUSHMARK_DEV")
      .unset("HUSHMARK_SITE_URL")
      .unset("HUSHMARK_API_URL")
      .unset("HUSHMARK_WS_URL");
}

// A URL cut at "://" and at the first "/" after it.
struct UrlParts {
  std::string scheme;
  std::string authority;
  std::string path;
};

UrlParts split_url(std::string_view url) {
  UrlParts parts;
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {{}, {}, std::string(url)};
  parts.scheme = url.substr(0, scheme_end);
  url.remove_prefix(scheme_end + 3);
  const auto slash = url.find('/');
  parts.authority = url.substr(0, slash);
  if (slash != std::string_view::npos) parts.path = url.substr(slash);
  return parts;
}

TEST(Endpoints, ProductionDefaultsNameOneDomainWithoutPortOrTrailingSlash) {
  EnvGuard env;
  clear_endpoint_vars(env);
  const Endpoints e = Endpoints::from_env();
  struct Expected {
    const char* field;
    // A reference into the Endpoints object above, which must therefore outlive the table.
    const std::string& url;
    const char* scheme;
    const char* path;
  };
  const Expected urls[] = {
      {"site_url", e.site_url, "https", ""},
      {"api_url", e.api_url, "https", "/api/v1"},
      {"ws_url", e.ws_url, "wss", "/live-ws/ws"},
  };
  // The site's domain is the yardstick for all three URLs, so the test does not need to name it.
  const std::string domain = split_url(e.site_url).authority;
  EXPECT_NE(domain.find('.'), std::string::npos) << domain;
  for (const auto& u : urls) {
    SCOPED_TRACE(u.field);
    const UrlParts parts = split_url(u.url);
    EXPECT_EQ(parts.scheme, u.scheme);
    EXPECT_EQ(parts.authority, domain);
    EXPECT_EQ(parts.authority.find_first_of(":@"), std::string::npos)
        << "a port or user: " << u.url;
    EXPECT_EQ(parts.path, u.path);
    EXPECT_FALSE(u.url.ends_with('/')) << u.url;
  }
}

TEST(Endpoints, DevelopmentDefaultsFollowTheFlagByPresenceAlone) {
  EnvGuard env;
  clear_endpoint_vars(env);
  const Endpoints development{"http://127.0.0.1:3000", "http://127.0.0.1:5001/api/v1",
                              "ws://127.0.0.1:8090/ws"};
  // Guards the checks that follow: if both sets of defaults were equal, the flag could do nothing
  // and the test would still pass.
  EXPECT_NE(Endpoints::from_env(), development);
  env.set("HUSHMARK_DEV", "");
  EXPECT_EQ(Endpoints::from_env(), development);
  env.set("HUSHMARK_DEV", "\xff\xfe");  // not UTF-8, still counts by presence
  EXPECT_EQ(Endpoints::from_env(), development);
}

TEST(Endpoints, OverridesAreVerbatimAndIndependent) {
  EnvGuard env;
  clear_endpoint_vars(env);
  env.set("HUSHMARK_DEV", "1")
      .set("HUSHMARK_API_URL", "")
      .set("HUSHMARK_SITE_URL", " https://x.test/ ");
  // An empty override counts as set and gives an empty URL, and blanks are not trimmed. The socket
  // URL has no override and stays at its development default.
  auto e = Endpoints::from_env();
  EXPECT_EQ(e.api_url, "");
  EXPECT_EQ(e.site_url, " https://x.test/ ");
  EXPECT_EQ(e.ws_url, "ws://127.0.0.1:8090/ws");

  env.set("HUSHMARK_WS_URL", "ws://a\xed\xa0\x80");  // an encoded surrogate is not valid UTF-8
  env.set("HUSHMARK_API_URL", "http://h/api/");
  e = Endpoints::from_env();
  // An override that is not UTF-8 is treated as unset, so the default comes back rather than an
  // empty or repaired URL.
  EXPECT_EQ(e.ws_url, "ws://127.0.0.1:8090/ws");
  EXPECT_EQ(e.api_url, "http://h/api/");
}

TEST(EnvText, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("\xd0\xbf\xd1\x80\xd0\xb8"));  // Cyrillic
  EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));          // U+1F600
  // These two bytes would decode to a slash, which has a one-byte form; only the shortest form is
  // valid.
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));                 // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));             // surrogate
  // Decodes to U+110000, the first value beyond the Unicode range.
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));         // past U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xe2\x82"));                 // cut short
  // A continuation byte with no lead byte before it.
  EXPECT_FALSE(is_valid_utf8("\x80"));
}

// The four texts expected for one site URL and language, with "AB" as the link code.
struct LinkCase {
  const char* site;
  bool english;
  const char* link;
  const char* label;
  const char* help;
  const char* pricing;
};

TEST(SiteLinks, Forms) {
  const LinkCase cases[] = {
      {"https://s.test///", true, "https://s.test/en/link?code=AB", "s.test/en/link",
       "https://s.test/en/obs#faq", "https://s.test/en/pricing#obs"},
      {"https://s.test///", false, "https://s.test/link?code=AB", "s.test/link",
       "https://s.test/obs#faq", "https://s.test/pricing#obs"},
      {"http://h:3000", true, "http://h:3000/en/link?code=AB", "h:3000/en/link",
       "http://h:3000/en/obs#faq", "http://h:3000/en/pricing#obs"},
      {"ftp://f.test", false, "ftp://f.test/link?code=AB", "ftp://f.test/link",
       "ftp://f.test/obs#faq", "ftp://f.test/pricing#obs"},
      {"/", false, "/link?code=AB", "/link", "/obs#faq", "/pricing#obs"},
      {"HTTPS://s.test", false, "HTTPS://s.test/link?code=AB", "HTTPS://s.test/link",
       "HTTPS://s.test/obs#faq", "HTTPS://s.test/pricing#obs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    EXPECT_EQ(link_url(c.site, c.english, "AB"), c.link);
    EXPECT_EQ(link_page_label(c.site, c.english), c.label);
    EXPECT_EQ(help_url(c.site, c.english), c.help);
    EXPECT_EQ(pricing_url(c.site, c.english), c.pricing);
  }
}

TEST(SiteLinks, CodeIsInsertedUnescaped) {
  // The ampersand and the blank arrive unchanged, so any encoding has to be done before the call.
  EXPECT_EQ(link_url("https://s.test", false, "A&B C"), "https://s.test/link?code=A&B C");
}

}  // namespace
}  // namespace hushmark::client
