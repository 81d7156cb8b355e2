// With no session bus at all (no address, no display to start one from, an empty runtime
// folder), the credential store cannot be used: the session lives in memory, with one warning.
// Its own executable, since the D-Bus and Secret Service connections are kept per process.

#include <gio/gio.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/auth/memory_session_store.hpp"
#include "client/auth/service_client.hpp"
#include "src/plugin/plugin_context.hpp"
#include "src/plugin/session_store_choice.hpp"
#include "tests/src/plugin/kept_context.hpp"
#include "tests/src/plugin/plugin_log_lines.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/fake_service.hpp"
#include "tests/support/temp_dir.hpp"

namespace hushmark::obs {
namespace {

using namespace std::chrono_literals;

// What the D-Bus library itself says about the missing bus.
std::string session_bus_error() {
  // GLib requires the error pointer to be null before the call. On failure it is set and belongs
  // to the caller, who must free it.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) {
    // A successful call returns a reference that the caller has to release. The empty text
    // returned then means that a bus was reached, which the first test rules out before it
    // compares the log.
    g_object_unref(bus);
    return {};
  }
  // Copied first, because freeing the error also frees its message.
  std::string text = error->message;
  g_error_free(error);
  return text;
}

// Members are destroyed in reverse order, so the environment guard goes last, after the folders
// its variables name.
class NoCredentialStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The runtime folder must be a fresh one, because GLib also looks for a socket named "bus"
    // there when no address is set.
    env_.clear_proxy_and_certificates()
        .unset("DBUS_SESSION_BUS_ADDRESS")
        .unset("DISPLAY")
        .unset("HUSHMARK_SESSION_FILE")
        .unset("HUSHMARK_DEV")
        .set("XDG_RUNTIME_DIR", runtime_dir_.path().string())
        .set("XDG_CONFIG_HOME", config_.path().string());
  }
  // Asks the library again on each call, so it gives the right text only once SetUp has changed
  // the environment.
  std::string warning() const {
    return plugin_line(log::Level::Warn,
                       "no system credential store, sign-in lasts until OBS closes: "
                       "credential store: " +
                           session_bus_error());
  }

  testing::EnvGuard env_;
  testing::TempDir runtime_dir_;
  testing::TempDir config_;
  testing::CaptureLog log_;
};

TEST_F(NoCredentialStore, TheSessionIsKeptInMemoryWithOneWarning) {
  auto store = choose_session_store("https://api.example/api/v1");
  // The choice is returned through a base type; the cast gives null unless the object behind it is
  // the memory store.
  EXPECT_NE(dynamic_cast<client::MemorySessionStore*>(store.get()), nullptr);
  ASSERT_FALSE(session_bus_error().empty());
  EXPECT_EQ(log_lines(log_), std::vector{warning()});
  // Two layers are checked: loading itself succeeds, and the session inside is absent. An empty
  // store is not an error.
  auto loaded = store->load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, std::nullopt) << "empty";
}

TEST_F(NoCredentialStore, TheContextIsBuiltWithTheMemoryStore) {
  auto service = testing::FakeService::create();
  ASSERT_TRUE(service) << service.error();
  const std::string site = (*service)->origin();
  env_.set("HUSHMARK_SITE_URL", site)
      .set("HUSHMARK_API_URL", site + std::string(testing::kApiPrefix));
  RuntimeSlot slot;
  PluginContextOptions options;
  // The options hold only a pointer to the slot, so the slot has to stay alive until it is shut
  // down below.
  options.slot = &slot;
  options.obs_version_string = [] { return "30.0.0"; };
  // An hour is far longer than the test can run, so whatever waits for it does not begin here.
  options.update_first_wait = 1h;
  PluginContext context = init_plugin_context(options);
  ASSERT_TRUE(context.present());
  // The order matters: the store is chosen, and its warning logged, before the start is announced.
  EXPECT_EQ(log_lines(log_, "obs_hushmark::plugin"),
            (std::vector{warning(), plugin_line(log::Level::Info, "started, service at " + site)}));
  // Nothing saved in memory yet: signed out.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The account state is reached on another thread, so it is polled. Running out of time only ends
  // the loop; the comparison after it is what fails the test and shows the state.
  while (context.shared->service_client->account_state() !=
             client::AccountState{client::AccountState::SignedOut{}} &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(context.shared->service_client->account_state(),
            client::AccountState{client::AccountState::SignedOut{}});
  // The run time has to be shut down before the context is handed over to be kept, and while the
  // slot still exists.
  EXPECT_TRUE(shutdown_runtime_slot(slot, 2000ms));
  keep_for_the_process(std::move(context));
}

}  // namespace
}  // namespace hushmark::obs
