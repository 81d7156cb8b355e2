// The kept release: empty at first, replaced by each store.

#include "src/plugin/update_slot.hpp"

#include <gtest/gtest.h>

namespace hushmark::obs {
namespace {

TEST(UpdateSlot, KeepsTheLastStoredRelease) {
  UpdateSlot slot;
  EXPECT_EQ(slot.load(), std::nullopt);

  slot.store(client::Release{"1.2.0", "https://a/1"});
  EXPECT_EQ(slot.load(), (client::Release{"1.2.0", "https://a/1"}));

  slot.store(client::Release{"1.3.0", "http://b"});
  EXPECT_EQ(slot.load(), (client::Release{"1.3.0", "http://b"}));
}

}  // namespace
}  // namespace hushmark::obs
