#include "platform/host_name.hpp"

#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

namespace hushmark::platform {
namespace {

TEST(HostName, IsTheSystemsHostName) {
  char expected[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(expected, HOST_NAME_MAX), 0);
  auto name = host_name();
  ASSERT_TRUE(name.has_value()) << name.error();
  EXPECT_EQ(*name, expected);
  EXPECT_FALSE(name->empty());
}

}  // namespace
}  // namespace hushmark::platform
