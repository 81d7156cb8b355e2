// Against the real Secret Service that scripts/test-env starts (gnome-keyring).

#include "client/auth/credential_session_store.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "client/core/runtime.hpp"
#include "tests/support/capture_log.hpp"

namespace hushmark::client {
namespace {

// Entries outlive the process, so the process id keeps runs apart and the counter keeps tests
// within one run apart. The ending matches the one the production name has.
std::string unique_service() {
  static std::atomic<int> counter{0};
  return fmt::format("test.hushmark.store.{}.{}.obs-plugin", getpid(), counter++);
}

TEST(CredentialStore, EntryIsNamedByServiceAndApiUrl) {
  // Created without a service name, so it takes the production one. The test only reads the
  // entry's names and saves nothing, which leaves a real session untouched.
  auto production = CredentialSessionStore::create("https://hushmark.app/api/v1");
  ASSERT_TRUE(production.has_value()) << to_string(production.error());
  EXPECT_EQ((*production)->entry().service(), kCredentialService);
  EXPECT_TRUE(kCredentialService.ends_with(".obs-plugin"));
  // The API address is part of the user name, which is what separates sessions of different
  // servers under one service.
  EXPECT_EQ((*production)->entry().user(), "session https://hushmark.app/api/v1");
}

TEST(CredentialStore, NothingSavedLoadsNoneAndClearsFine) {
  auto store_made =
      CredentialSessionStore::create(unique_service(), "http://127.0.0.1:5001/api/v1");
  ASSERT_TRUE(store_made) << to_string(store_made.error());
  auto store = *store_made;
  // Clearing an entry that does not exist counts as success, so a caller need not load first.
  EXPECT_TRUE(store->clear().has_value());
  auto loaded = store->load();
  ASSERT_TRUE(loaded.has_value()) << to_string(loaded.error());
  // Two layers: the outer value says that the load worked, the empty inner one that nothing was
  // saved.
  EXPECT_FALSE(loaded->has_value());
}

TEST(CredentialStore, SavesLoadsAndClearsTheJsonText) {
  testing::CaptureLog capture;
  // Kept in a variable because the second store below must open the same entry.
  const auto service = unique_service();
  auto store_made = CredentialSessionStore::create(service, "http://127.0.0.1:5001/api/v1");
  ASSERT_TRUE(store_made) << to_string(store_made.error());
  auto store = *store_made;
  // The token contains quotes, so the text is right only if they are escaped on saving and
  // restored on loading.
  ASSERT_TRUE(store->save({"refresh-\"secret\"", "a@b.c"}).has_value());
  EXPECT_EQ(store->entry().get_secret()->value_or(""),
            R"({"refresh_token":"refresh-\"secret\"","email":"a@b.c"})");
  // A second store on the same entry (the next run) finds it.
  auto next_run_made = CredentialSessionStore::create(service, "http://127.0.0.1:5001/api/v1");
  ASSERT_TRUE(next_run_made) << to_string(next_run_made.error());
  auto next_run = *next_run_made;
  auto loaded = next_run->load();
  ASSERT_TRUE(loaded.has_value()) << to_string(loaded.error());
  EXPECT_EQ(loaded->value_or(StoredSession{}), (StoredSession{"refresh-\"secret\"", "a@b.c"}));
  ASSERT_TRUE(store->clear().has_value());
  // The other store object sees the removal, so it reads the entry again on each load and keeps no
  // copy from before.
  EXPECT_FALSE(next_run->load()->has_value());
  EXPECT_TRUE(capture.records().empty());
}

TEST(CredentialStore, DevelopmentAndProductionEntriesStayApart) {
  // Shared by both stores, so that only the API address tells them apart.
  const auto service = unique_service();
  auto dev_made = CredentialSessionStore::create(service, "http://127.0.0.1:5001/api/v1");
  auto prod_made = CredentialSessionStore::create(service, "https://hushmark.app/api/v1");
  ASSERT_TRUE(dev_made) << to_string(dev_made.error());
  ASSERT_TRUE(prod_made) << to_string(prod_made.error());
  auto dev = *dev_made;
  auto prod = *prod_made;
  ASSERT_TRUE(dev->save({"dev-token", ""}).has_value());
  // Checked while only the development entry exists; a shared entry would show its token here.
  EXPECT_FALSE(prod->load()->has_value());
  ASSERT_TRUE(prod->save({"prod-token", "p@x"}).has_value());
  // Read after the production save, which must not have replaced the development token.
  EXPECT_EQ(dev->load()->value().refresh_token, "dev-token");
  EXPECT_EQ(prod->load()->value().refresh_token, "prod-token");
  ASSERT_TRUE(dev->clear().has_value());
  ASSERT_TRUE(prod->clear().has_value());
}

TEST(CredentialStore, TextOverTheSizeLimitIsNotSaved) {
  auto store_made =
      CredentialSessionStore::create(unique_service(), "http://127.0.0.1:5001/api/v1");
  ASSERT_TRUE(store_made) << to_string(store_made.error());
  auto store = *store_made;
  // The frame around the token is 31 characters: 1249 + 31 = 1280 fits, one more does not.
  ASSERT_TRUE(store->save({std::string(1249, 't'), ""}).has_value());
  // One character more gives 1281. The text is plain ASCII, so each character is one UTF-16 unit.
  auto refused = store->save({std::string(1250, 't'), ""});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(to_string(refused.error()),
            "credential store: the secret is 1281 UTF-16 units long, the limit is 1280");
  // A refused save leaves the earlier record whole, neither removed nor cut short.
  EXPECT_EQ(store->load()->value().refresh_token.size(), 1249u);
  ASSERT_TRUE(store->clear().has_value());
}

TEST(CredentialStore, UnreadableSecretIsAnErrorWithThePosition) {
  auto store_made =
      CredentialSessionStore::create(unique_service(), "http://127.0.0.1:5001/api/v1");
  ASSERT_TRUE(store_made) << to_string(store_made.error());
  auto store = *store_made;
  // Written past the store, which would never produce a field twice. Column 40 is the closing
  // quote of the second "email" name.
  ASSERT_TRUE(store->entry().set_secret(R"({"refresh_token":"r","email":"a","email":"b"})"));
  auto loaded = store->load();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(to_string(loaded.error()),
            "credential store: duplicate field \"email\" at line 1 column 40");
  ASSERT_TRUE(store->clear().has_value());
}

TEST(CredentialStore, OperationsRunOnTheBlockingPool) {
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime.has_value());
  auto store_made =
      CredentialSessionStore::create(unique_service(), "http://127.0.0.1:5001/api/v1");
  ASSERT_TRUE(store_made) << to_string(store_made.error());
  auto store = *store_made;
  // Used through the base interface, the way code that does not know the kind of store would call
  // it.
  std::shared_ptr<SessionStore> shared = store;
  // The store's calls block, so the coroutine is meant for the blocking executor. A failed save or
  // load yields nullopt, which the comparison below then reports.
  auto job = [shared]() -> asio::awaitable<std::optional<StoredSession>> {
    if (!shared->save({"pool-token", "e"})) co_return std::nullopt;
    auto loaded = shared->load();
    (void)shared->clear();
    co_return loaded ? *loaded : std::nullopt;
  };
  auto result = asio::co_spawn((*runtime)->blocking_executor(), job, asio::use_future);
  // A bounded wait, so that a secret service which does not answer fails the test instead of
  // hanging it.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(result.get(), (StoredSession{"pool-token", "e"}));
  // The job is finished by now, so the runtime must be able to stop within the time given.
  EXPECT_TRUE((*runtime)->shutdown(std::chrono::seconds(2)));
}

}  // namespace
}  // namespace hushmark::client
