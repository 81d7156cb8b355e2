// The update feed's address from the site URL and the platform.

#include "src/plugin/update_feed_url.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/platform_names.hpp"

namespace hushmark::obs {
namespace {

TEST(UpdateFeedUrl, IsUnderTheSiteWithoutItsTrailingSlashes) {
  struct Case {
    const char* site;
    const char* platform;
    const char* url;
  };
  const Case cases[] = {
      {"https://hushmark.app", "windows", "https://hushmark.app/downloads/obs/latest-windows.json"},
      {"https://hushmark.app/", "windows",
       "https://hushmark.app/downloads/obs/latest-windows.json"},
      {"https://dev.example///", "linux", "https://dev.example/downloads/obs/latest-linux.json"},
      {"http://127.0.0.1:8080/site/", "linux",
       "http://127.0.0.1:8080/site/downloads/obs/latest-linux.json"},
      {"", "windows", "/downloads/obs/latest-windows.json"},
      {"//", "windows", "/downloads/obs/latest-windows.json"},
  };
  // An empty site and "//" both come out as the bare path "/downloads/obs/latest-windows.json".
  for (const auto& c : cases) {
    EXPECT_EQ(update_feed_url(c.site, c.platform), c.url) << c.site << " " << c.platform;
  }
}

TEST(UpdateFeedUrl, NamesThePlatformOfThisBuild) {
  EXPECT_EQ(update_feed_url("https://a.b/"),
            "https://a.b/downloads/obs/latest-" + std::string(platform::kOsName) + ".json");
}

}  // namespace
}  // namespace hushmark::obs
