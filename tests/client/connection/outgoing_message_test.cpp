// What a send hands the WebSocket layer: an owning message its own text, a borrowing message
// the caller's bytes themselves.

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "client/connection/live_connection.hpp"

namespace hushmark::client {
namespace {

TEST(OutgoingMessage, GivesItsBytesOwnedOrBorrowed) {
  const std::vector<std::byte> audio{std::byte{1}, std::byte{2}, std::byte{3}};
  const auto borrowing = OutgoingMessage::binary_view(audio);
  EXPECT_EQ(borrowing.kind, OutgoingMessage::Kind::Binary);
  EXPECT_EQ(borrowing.bytes().data(), audio.data());
  EXPECT_EQ(borrowing.bytes().size(), 3u);
  EXPECT_TRUE(borrowing.payload.empty());

  const auto owning = OutgoingMessage::text("{}");
  EXPECT_EQ(owning.kind, OutgoingMessage::Kind::Text);
  EXPECT_EQ(owning.bytes().data(), reinterpret_cast<const std::byte*>(owning.payload.data()));
  EXPECT_EQ(owning.bytes().size(), 2u);
  EXPECT_EQ(OutgoingMessage::binary("ab").kind, OutgoingMessage::Kind::Binary);
  EXPECT_TRUE(OutgoingMessage::ping().bytes().empty());
}

}  // namespace
}  // namespace hushmark::client
