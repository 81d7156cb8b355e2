#include "client/auth/file_session_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/capture_log.hpp"

namespace hushmark::client {
namespace {

class FileStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "hushmark-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void write(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }

  std::filesystem::path dir_;
};

TEST_F(FileStore, MissingFileIsNothingSavedAndClearsFine) {
  FileSessionStore store(path("session.json"));
  auto loaded = store.load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
  EXPECT_FALSE(loaded->has_value());
  EXPECT_TRUE(store.clear().has_value());
}

TEST_F(FileStore, SaveCreatesAnOwnerOnlyFileWithTheTextAndLoadReadsIt) {
  testing::CaptureLog capture;
  FileSessionStore store(path("session.json"));
  ASSERT_TRUE(store.save({"secret-refresh-token", "a@b.c"}).has_value());
  struct stat st {};
  ASSERT_EQ(stat(store.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(contents(store.path()), R"({"refresh_token":"secret-refresh-token","email":"a@b.c"})");

  // A shorter record replaces the longer one completely.
  ASSERT_TRUE(store.save({"t", ""}).has_value());
  EXPECT_EQ(contents(store.path()), R"({"refresh_token":"t","email":""})");
  auto loaded = store.load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, (StoredSession{"t", ""}));

  ASSERT_TRUE(store.clear().has_value());
  EXPECT_FALSE(std::filesystem::exists(store.path()));
  EXPECT_TRUE(capture.records().empty());  // stores never log, the token least of all
}

TEST_F(FileStore, SavingOverAFileOthersCanReadMakesItOwnerOnly) {
  // A file made beforehand (by hand, with the usual umask) must not leave the token readable
  // to other users once it is written.
  write(path("session.json"), "");
  ASSERT_EQ(chmod(path("session.json").c_str(), 0644), 0);
  FileSessionStore store(path("session.json"));
  ASSERT_TRUE(store.save({"secret-refresh-token", ""}).has_value());
  struct stat st {};
  ASSERT_EQ(stat(store.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(contents(store.path()), R"({"refresh_token":"secret-refresh-token","email":""})");
}

TEST_F(FileStore, SaveIntoAMissingDirectoryFails) {
  FileSessionStore store(path("absent/session.json"));
  auto saved = store.save({"t", ""});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(fmt::format("{}", saved.error()),
            "credential store: No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(path("absent")));
}

TEST_F(FileStore, UnreadableContentsFailWithTheReadersDescription) {
  struct Case {
    const char* bytes;
    const char* error;
  };
  for (const Case& c : {
           Case{"", "credential store: EOF while parsing a value at line 1 column 0"},
           Case{R"({"refresh_token":"r"})",
                "credential store: missing field \"email\" at line 1 column 21"},
           Case{R"({"refresh_token":"r","email":null})",
                "credential store: invalid type: null, expected a string at line 1 column 30"},
           Case{"{\"refresh_token\":\"\xff\",\"email\":\"\"}",
                "credential store: stream did not contain valid UTF-8"},
       }) {
    write(path("session.json"), c.bytes);
    FileSessionStore store(path("session.json"));
    auto loaded = store.load();
    ASSERT_FALSE(loaded.has_value()) << c.bytes;
    EXPECT_EQ(loaded.error().to_string(), c.error);
    EXPECT_EQ(contents(path("session.json")), c.bytes);  // left as it was
  }
}

TEST_F(FileStore, ADirectoryOrAnUnreadableFileIsAnError) {
  std::filesystem::create_directory(path("dir"));
  auto as_dir = FileSessionStore(path("dir")).load();
  ASSERT_FALSE(as_dir.has_value());
  EXPECT_EQ(as_dir.error().text, "Is a directory (os error 21)");
  EXPECT_FALSE(FileSessionStore(path("dir")).clear().has_value());

  if (geteuid() != 0) {  // permissions do not stop root
    write(path("locked.json"), R"({"refresh_token":"r","email":""})");
    chmod(path("locked.json").c_str(), 0);
    auto locked = FileSessionStore(path("locked.json")).load();
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error().text, "Permission denied (os error 13)");
  }
}

}  // namespace
}  // namespace hushmark::client
