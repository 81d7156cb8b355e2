// The attempt's limits as a session uses them when nothing shortens them.

#include <gtest/gtest.h>

#include "client/connection/live_connection.hpp"

namespace hushmark::client {
namespace {

using namespace std::chrono_literals;

TEST(LiveConnectionLimits, DefaultToTheServicesTimings) {
  const LiveConnectionLimits limits;
  EXPECT_EQ(limits.connect, 10s);
  EXPECT_EQ(limits.send, 4s);
  EXPECT_EQ(limits.answer, 15s);
  EXPECT_EQ(limits.close, 2s);
  EXPECT_EQ(limits.incoming_frames, 1024u);
}

}  // namespace
}  // namespace hushmark::client
