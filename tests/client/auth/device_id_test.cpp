/*
 * Checks the device id from its parts up to the finished text. The machine id, host name, system,
 * architecture and user are joined with NUL bytes, hashed with 64-bit FNV-1a and written as 16 hex
 * digits. Fixed descriptions pin the format, and later tests change the environment or ask the
 * system to check what goes into the description. A change to the order, separator or padding
 * would give existing devices a new id.
 */
#include "client/auth/device_id.hpp"

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

#if defined(__linux__)
#include <sys/utsname.h>
#endif

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "client/api/user_agent.hpp"
#include "client/auth/fnv1a.hpp"
#include "platform/platform_names.hpp"
#include "tests/support/env_guard.hpp"

namespace hushmark::client {
namespace {

using namespace std::string_literals;
using testing::EnvGuard;

// The hash of the empty text is the FNV offset basis itself, as no byte has been mixed in.
TEST(Fnv1a, PublishedVectors) {
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a_64("foobar"), 0x85944171f73967e8ull);
}

TEST(DeviceId, HashInputSeparatesEveryPartWithOneNul) {
  DeviceDescription d{"guid", "host", "windows", "x86_64", "ann"};
  // The s suffix makes a std::string of the full length; a plain literal would end at the first
  // NUL.
  EXPECT_EQ(device_hash_input(d), "guid\0host\0windows\0x86_64\0ann"s);
  d.machine_guid.clear();
  d.user.clear();
  const auto input = device_hash_input(d);
  // Empty parts keep their separators, so there are four NULs whatever is missing. Without them, a
  // value could move to a neighbouring part and still give the same hash input.
  EXPECT_EQ(input, "\0host\0windows\0x86_64\0"s);
  EXPECT_EQ(input.front(), '\0');
  EXPECT_EQ(input.back(), '\0');
}

TEST(DeviceId, SixteenLowerCaseHexDigitsOfTheHash) {
  DeviceDescription d{"4c4c4544-0042", "studio-pc", "windows", "x86_64", "ann"};
  // Expected values worked out independently of this code.
  EXPECT_EQ(device_id_from(d), "72416bba04b1d374");
  d.machine_guid.clear();
  d.user.clear();
  EXPECT_EQ(device_id_from(d), "4c36313d27727b07");
}

TEST(DeviceId, SmallHashesKeepLeadingZeros) {
  // Search a few inputs for a hash below 2^60; FNV spreads well, so one in 16 qualifies.
  bool found = false;
  // Below 2^60 the top four bits are zero, so the first hex digit is 0 and an unpadded id would
  // have at most 15 digits. With 1000 inputs, finding no such hash is practically impossible.
  for (int i = 0; i < 1000 && !found; ++i) {
    DeviceDescription d{std::to_string(i), "h", "windows", "x86_64", "u"};
    if (fnv1a_64(device_hash_input(d)) < (1ull << 60)) {
      const auto id = device_id_from(d);
      EXPECT_EQ(id.size(), 16u);
      EXPECT_EQ(id.front(), '0');
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// USER wins over USERNAME whenever it is set and valid, even when empty. The steps build on each
// other: USERNAME keeps "win-user" from its first setting to the end, so that each change of USER
// shows whether the search goes on.
TEST(DeviceId, UserNameFromEnvironment) {
  EnvGuard env;
  env.unset("USER").unset("USERNAME");
  EXPECT_EQ(user_name_from_env(), "");
  env.set("USERNAME", "win-user");
  EXPECT_EQ(user_name_from_env(), "win-user");
  env.set("USER", "");
  EXPECT_EQ(user_name_from_env(), "");  // set but empty stops the search
  env.set("USER", "\xff");
  EXPECT_EQ(user_name_from_env(), "win-user");  // not UTF-8 counts as unset
  env.set("USER", "ann");
  EXPECT_EQ(user_name_from_env(), "ann");
}

// The length check also rules out the empty text, for which find_first_not_of reports no bad
// character.
bool is_device_id_form(const std::string& id) {
  return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(DeviceId, ThisDeviceIsIdentifiedByItsUser) {
  EnvGuard env;
  env.unset("USERNAME").set("USER", "ann");
  const auto ann = make_device_id();
  EXPECT_TRUE(is_device_id_form(ann)) << ann;
  EXPECT_EQ(make_device_id(), ann);  // the same machine and user give the same id
  env.set("USER", "bob");
  const auto bob = make_device_id();
  EXPECT_TRUE(is_device_id_form(bob)) << bob;
  // Only USER changed between the two ids, so the difference comes from the user part.
  EXPECT_NE(bob, ann);
}

#if defined(__linux__)
// A file that cannot be opened gives an empty text. Trimming removes the newline that ends the
// machine id file, which would otherwise change the hash. The casts are needed because isspace is
// undefined for negative char values.
std::string read_trimmed(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
  return text;
}

TEST(DeviceId, ThisLinuxMachineIsDescribedByWhatTheSystemReports) {
  // The parts as this machine reports them, read here without the module's own readers.
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  const std::string machine_id = read_trimmed("/etc/machine-id");
  const std::string host = system.nodename;
  EnvGuard env;
  env.unset("USERNAME").set("USER", "ann");

  const DeviceDescription d = describe_this_device();
  EXPECT_EQ(d.machine_guid, machine_id);
  EXPECT_EQ(d.host_name, host);
  EXPECT_EQ(d.os, "linux");
  EXPECT_EQ(d.arch, system.machine);
  EXPECT_EQ(d.user, "ann");
  // Each '\0' is a char, which appends one NUL byte; the string literal "\0" would append nothing.
  // The chain starts with a std::string, so every plus joins text.
  const std::string input =
      machine_id + '\0' + host + '\0' + "linux" + '\0' + system.machine + '\0' + "ann";
  EXPECT_EQ(make_device_id(), fmt::format("{:016x}", fnv1a_64(input)));
}
#endif

// The short form fills in the system and architecture of this build, while the long one takes them
// as arguments and gives the same text on any platform.
TEST(UserAgent, Composition) {
  EXPECT_EQ(make_user_agent("30.1.2", "windows", "x86_64"),
            fmt::format("Hushmark-OBS/{} (windows x86_64; OBS 30.1.2)", kModuleVersion));
  EXPECT_EQ(make_user_agent("29.0.2"),
            fmt::format("Hushmark-OBS/{} ({} {}; OBS 29.0.2)", kModuleVersion, platform::kOsName,
                        platform::kArchName));
}

}  // namespace
}  // namespace hushmark::client
