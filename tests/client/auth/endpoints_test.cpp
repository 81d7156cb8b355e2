#include "client/auth/endpoints.hpp"

#include <gtest/gtest.h>

#include "platform/text.hpp"
#include "tests/support/env_guard.hpp"

namespace hushmark::client {
namespace {

using platform::is_valid_utf8;
using testing::EnvGuard;

void clear_endpoint_vars(EnvGuard& env) {
  env.unset("HUSHMARK_DEV")
      .unset("HUSHMARK_SITE_URL")
      .unset("HUSHMARK_API_URL")
      .unset("HUSHMARK_WS_URL");
}

TEST(Endpoints, DefaultsFollowTheDevelopmentFlagByPresenceAlone) {
  EnvGuard env;
  clear_endpoint_vars(env);
  EXPECT_EQ(Endpoints::from_env(), Endpoints::production());
  EXPECT_TRUE(Endpoints::production().site_url.starts_with("https://"));
  EXPECT_TRUE(Endpoints::production().api_url.ends_with("/api/v1"));
  EXPECT_TRUE(Endpoints::production().ws_url.starts_with("wss://"));
  EXPECT_TRUE(Endpoints::production().ws_url.ends_with("/live-ws/ws"));

  env.set("HUSHMARK_DEV", "");
  auto dev = Endpoints::from_env();
  EXPECT_EQ(dev.site_url, "http://127.0.0.1:3000");
  EXPECT_EQ(dev.api_url, "http://127.0.0.1:5001/api/v1");
  EXPECT_EQ(dev.ws_url, "ws://127.0.0.1:8090/ws");

  env.set("HUSHMARK_DEV", "\xff\xfe");  // not UTF-8, still counts by presence
  EXPECT_EQ(Endpoints::from_env(), Endpoints::development());
}

TEST(Endpoints, OverridesAreVerbatimAndIndependent) {
  EnvGuard env;
  clear_endpoint_vars(env);
  env.set("HUSHMARK_DEV", "1")
      .set("HUSHMARK_API_URL", "")
      .set("HUSHMARK_SITE_URL", " https://x.test/ ");
  auto e = Endpoints::from_env();
  EXPECT_EQ(e.api_url, "");
  EXPECT_EQ(e.site_url, " https://x.test/ ");
  EXPECT_EQ(e.ws_url, Endpoints::development().ws_url);

  env.set("HUSHMARK_WS_URL", "ws://a\xed\xa0\x80");  // an encoded surrogate is not valid UTF-8
  env.set("HUSHMARK_API_URL", "http://h/api/");
  e = Endpoints::from_env();
  EXPECT_EQ(e.ws_url, Endpoints::development().ws_url);
  EXPECT_EQ(e.api_url, "http://h/api/");
}

TEST(EnvText, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("\xd0\xbf\xd1\x80\xd0\xb8"));  // Cyrillic
  EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));          // U+1F600
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));                 // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));             // surrogate
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));         // past U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xe2\x82"));                 // cut short
  EXPECT_FALSE(is_valid_utf8("\x80"));
}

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
  EXPECT_EQ(link_url("https://s.test", false, "A&B C"), "https://s.test/link?code=A&B C");
}

}  // namespace
}  // namespace hushmark::client
