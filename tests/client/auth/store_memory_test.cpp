#include "client/auth/memory_session_store.hpp"

#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

TEST(MemoryStore, HoldsACopyUntilCleared) {
  MemorySessionStore store;
  EXPECT_FALSE(store.load()->has_value());
  StoredSession session{"r", "e"};
  ASSERT_TRUE(store.save(session).has_value());
  session.refresh_token = "changed";
  EXPECT_EQ(store.load()->value(), (StoredSession{"r", "e"}));
  ASSERT_TRUE(store.save({"r2", ""}).has_value());
  EXPECT_EQ(store.load()->value(), (StoredSession{"r2", ""}));
  ASSERT_TRUE(store.clear().has_value());
  EXPECT_FALSE(store.load()->has_value());
  EXPECT_TRUE(store.clear().has_value());
}

TEST(MemoryStore, PoisonedLockFailsEveryOperation) {
  MemorySessionStore store;
  ASSERT_TRUE(store.save({"r", "e"}).has_value());
  store.poison();
  auto loaded = store.load();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(fmt::format("{}", loaded.error()), "credential store: memory store poisoned");
  EXPECT_EQ(store.save({"x", ""}).error().to_string(), "credential store: memory store poisoned");
  EXPECT_EQ(store.clear().error().to_string(), "credential store: memory store poisoned");
}

TEST(MemoryStore, SafeFromSeveralThreads) {
  MemorySessionStore store;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(store.save({fmt::format("{}-{}", t, i), "e"}).has_value());
        auto loaded = store.load();
        ASSERT_TRUE(loaded.has_value());  // another thread may have cleared it
        if (i % 7 == 0) {
          ASSERT_TRUE(store.clear().has_value());
        }
      }
    });
  }
  for (auto& th : threads) th.join();
}

}  // namespace
}  // namespace hushmark::client
