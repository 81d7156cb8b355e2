#include "platform/host_name.hpp"

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <unistd.h>

#include <climits>
#endif

#include <string>

#include <gtest/gtest.h>

namespace hushmark::platform {
namespace {

// The host name as the sockets layer reports it, a second road to the same name.
std::string sockets_host_name() {
#if defined(_WIN32)
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
  char name[256] = {};
  const int result = gethostname(name, sizeof name - 1);
  WSACleanup();
  return result == 0 ? std::string(name) : std::string();
#else
  char name[HOST_NAME_MAX + 1] = {};
  return gethostname(name, HOST_NAME_MAX) == 0 ? std::string(name) : std::string();
#endif
}

TEST(HostName, IsTheSystemsHostName) {
  const std::string expected = sockets_host_name();
  ASSERT_FALSE(expected.empty());
  auto name = host_name();
  ASSERT_TRUE(name.has_value()) << name.error();
  EXPECT_EQ(*name, expected);
}

}  // namespace
}  // namespace hushmark::platform
