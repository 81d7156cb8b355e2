/*
 * Exercises an in-memory session store: its copying, its behaviour when an allocation fails, and
 * its use from several threads. A load answers in two layers, the outer expected saying whether
 * the store works and the inner optional whether a session is held. When a copy fails inside save
 * or load the store is poisoned, and expect_poisoned then checks that load, save and clear are
 * refused with one and the same error.
 */
#include "client/auth/memory_session_store.hpp"

#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/allocation_hooks.hpp"

namespace hushmark::client {
namespace {

using testing::FailOneAllocation;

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

// Texts too long to be kept inside a string object, so that copying them allocates.
const StoredSession kHeld{std::string(40, 'r'), std::string(40, 'e')};
// Twice as long as kHeld, so its texts do not fit the storage already in use and saving it over
// kHeld has to allocate again.
const StoredSession kLonger{std::string(80, 'R'), std::string(80, 'E')};

// Clear is refused too, so a poisoned store cannot be emptied and put back to use.
void expect_poisoned(MemorySessionStore& store) {
  const std::string poisoned = "credential store: memory store poisoned";
  auto loaded = store.load();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(fmt::format("{}", loaded.error()), poisoned);
  auto saved = store.save({"x", ""});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(to_string(saved.error()), poisoned);
  auto cleared = store.clear();
  ASSERT_FALSE(cleared.has_value());
  EXPECT_EQ(to_string(cleared.error()), poisoned);
}

TEST(MemoryStore, ASaveThatRunsOutOfMemoryHalfWayPoisonsTheStore) {
  MemorySessionStore store;
  ASSERT_TRUE(store.save(kHeld).has_value());
  // Begins as a success, so a failure seen later must come from the save. It is declared outside
  // the block so that the error text is built after fail is gone.
  std::expected<void, StoreError> saved;
  {
    // The refresh token is copied, the e-mail is not: the record is neither the old nor the new.
    FailOneAllocation fail(1);
    saved = store.save(kLonger);
    ASSERT_TRUE(fail.failed());
  }
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(to_string(saved.error()), "credential store: memory store poisoned");
  expect_poisoned(store);
}

TEST(MemoryStore, ALoadThatRunsOutOfMemoryPoisonsTheStore) {
  MemorySessionStore store;
  ASSERT_TRUE(store.save(kHeld).has_value());
  std::expected<std::optional<StoredSession>, StoreError> loaded;
  {
    // The count starts at zero: here the first allocation of the load fails, where fail(1) above
    // let one through.
    FailOneAllocation fail(0);
    loaded = store.load();
    ASSERT_TRUE(fail.failed());
  }
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(to_string(loaded.error()), "credential store: memory store poisoned");
  expect_poisoned(store);
}

TEST(MemoryStore, AClearNeedsNoMemoryAndAlwaysWorks) {
  MemorySessionStore store;
  ASSERT_TRUE(store.save(kHeld).has_value());
  FailOneAllocation fail(0);
  EXPECT_TRUE(store.clear().has_value());
  EXPECT_FALSE(fail.failed());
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
        // True for i = 0, 7, ... 497, so each thread mixes 72 clears into its 500 saves.
        if (i % 7 == 0) {
          ASSERT_TRUE(store.clear().has_value());
        }
      }
    });
  }
  // The threads hold a reference to store and must end before it is destroyed.
  for (auto& th : threads) th.join();
}

}  // namespace
}  // namespace hushmark::client
