/*
 * Checks that the machine identifier is read from its system source, cleaned up and then kept for
 * the life of the process. On Windows the source is a registry GUID; elsewhere it is a text file,
 * whose reader is also tested directly on temporary files.
 */
#include "platform/machine_id.hpp"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace hushmark::platform {
namespace {

#if defined(_WIN32)

// Windows setup (and Wine's prefix creation) writes a GUID in its registry form, lower case.
TEST(MachineId, TheRegistryGuidIsReadOnceWithoutItsTerminator) {
  const std::string& first = machine_guid();
  // Equal addresses, not just equal text, show that both calls return the same stored string.
  EXPECT_EQ(&first, &machine_guid());
  EXPECT_TRUE(std::regex_match(
      first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
      << first;
}

#else

// Gives each test a file path with the process id in it, so parallel runs do not collide. The file
// is removed after each test.
class MachineIdFile : public ::testing::Test {
 protected:
  void write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_ = ::testing::TempDir() + "machine-id-" + std::to_string(getpid());
};

TEST_F(MachineIdFile, IsTrimmedOfUnicodeWhiteSpace) {
  write("\u3000 \t0123456789abcdef0123456789abcdef\n\u00a0");
  EXPECT_EQ(read_machine_id_file(path_.c_str()), "0123456789abcdef0123456789abcdef");
}

TEST_F(MachineIdFile, InvalidBytesBecomeReplacementCharacters) {
  // The literal is split because a hex escape takes in every hex digit that follows: "\xffcd"
  // would be one oversized escape.
  write(
      "ab\xff"
      "cd\n");
  EXPECT_EQ(read_machine_id_file(path_.c_str()),
            "ab\uFFFD"
            "cd");
}

TEST_F(MachineIdFile, MissingFileGivesEmpty) {
  EXPECT_EQ(read_machine_id_file((path_ + ".absent").c_str()), "");
}

// Holds on a machine without the file too: both sides are then empty, and the check on the last
// character is skipped, as back() needs a non-empty string.
TEST(MachineId, TheSystemValueIsReadOnceAndTrimmed) {
  const std::string& first = machine_guid();
  EXPECT_EQ(&first, &machine_guid());
  EXPECT_EQ(first, read_machine_id_file("/etc/machine-id"));
  if (!first.empty()) {
    EXPECT_NE(first.back(), '\n');
  }
}

#endif

}  // namespace
}  // namespace hushmark::platform
