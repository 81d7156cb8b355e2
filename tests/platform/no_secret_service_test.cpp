// Runs with a session bus address that leads nowhere, as on a machine without a Secret Service.

#include <gio/gio.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "client/auth/credential_session_store.hpp"
#include "platform/credential_store.hpp"

namespace hushmark::platform {
namespace {

// What the D-Bus library itself says about this bus, for comparison.
std::string session_bus_error() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) {
    g_object_unref(bus);
    return {};
  }
  std::string text = error->message;
  g_error_free(error);
  return text;
}

TEST(NoSecretService, AvailabilityCheckFailsWithTheLibrarysDescription) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(address, nullptr);
  ASSERT_STREQ(address, "unix:path=/nonexistent/bus");
  auto available = check_credential_store_available();
  ASSERT_FALSE(available.has_value());
  const std::string expected = session_bus_error();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(available.error(), expected);
}

TEST(NoSecretService, CredentialSessionStoreIsRefusedWithThatDescription) {
  auto store = client::CredentialSessionStore::create("https://hushmark.app/api/v1");
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(to_string(store.error()), "credential store: " + session_bus_error());
}

}  // namespace
}  // namespace hushmark::platform
