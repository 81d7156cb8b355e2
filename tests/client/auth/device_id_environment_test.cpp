// The device id's user part and the endpoints as the Windows build reads them from the wide
// environment: names and paths outside the ANSI code page must come through whole.

#include <string>

#include <gtest/gtest.h>

#include "client/auth/device_id.hpp"
#include "client/auth/endpoints.hpp"
#include "platform/platform_names.hpp"
#include "tests/platform/scoped_variable.hpp"

namespace hushmark::client {
namespace {

using testing::NativeText;
using testing::ScopedVariable;

// The same letters as in the NATIVE literal below, as the narrow text that the client hands out.
const char* const kCyrillicName = "\u0414\u043c\u0438\u0442\u0440\u0438\u0439";

TEST(DeviceIdUser, ACyrillicUserNameStaysInTheDeviceId) {
  // USER is looked at before USERNAME, so a value left from the machine's own environment would
  // hide the name under test.
  ScopedVariable user("USER", std::nullopt);
  ScopedVariable username("USERNAME", NATIVE("\u0414\u043c\u0438\u0442\u0440\u0438\u0439"));
  EXPECT_EQ(user_name_from_env(), kCyrillicName);
  const DeviceDescription described = describe_this_device();
  EXPECT_EQ(described.user, kCyrillicName);
  EXPECT_EQ(described.os, platform::kOsName);
  DeviceDescription without_user = described;
  without_user.user.clear();
  // An id made without the user must differ; otherwise a name lost on the way would go unnoticed,
  // since both sides of the next check would lack it.
  EXPECT_NE(make_device_id(), device_id_from(without_user));
  EXPECT_EQ(make_device_id(), device_id_from(described));
}

TEST(DeviceIdUser, AnUnpairedSurrogateCountsAsUnsetAndAnEmptyValueStopsTheSearch) {
  ScopedVariable username("USERNAME", NATIVE("second"));
#if defined(_WIN32)
  // 0xD800 is the first half of a surrogate pair. With no second half it has no UTF-8 form, so the
  // search moves on to USERNAME.
  ScopedVariable user("USER", NativeText{L'a', wchar_t(0xD800)});
#else
  // The byte 0xff cannot occur in UTF-8, which makes this the counterpart of the lone surrogate.
  ScopedVariable user("USER", NATIVE("a\xff"));
#endif
  EXPECT_EQ(user_name_from_env(), "second");
  // Set but empty is a valid answer, so "second" is not reached this time.
  ScopedVariable empty_user("USER", NATIVE(""));
  EXPECT_EQ(user_name_from_env(), "");
}

TEST(EndpointsFromEnvironment, ANonAsciiUrlIsTakenVerbatim) {
  // Without the development flag, the URLs that are not overridden fall back to the production
  // ones, which the last check relies on.
  ScopedVariable dev("HUSHMARK_DEV", std::nullopt);
  ScopedVariable site("HUSHMARK_SITE_URL",
                      NATIVE("https://\u043f\u0440\u0438\u043c\u0435\u0440.test/"));
  ScopedVariable api("HUSHMARK_API_URL", std::nullopt);
  ScopedVariable ws("HUSHMARK_WS_URL", std::nullopt);
  const Endpoints endpoints = Endpoints::from_env();
  // The host is not turned into its ASCII form and the final slash stays.
  EXPECT_EQ(endpoints.site_url, "https://\u043f\u0440\u0438\u043c\u0435\u0440.test/");
  EXPECT_EQ(endpoints.api_url, Endpoints::production().api_url);
}

}  // namespace
}  // namespace hushmark::client
