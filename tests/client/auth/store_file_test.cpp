/*
 * Runs the file-backed session store against a real directory and checks both what it returns and
 * what it leaves on disk. Each test gets a fresh directory from the fixture, drives a store
 * through save, load and clear, and then reads the bytes, the permissions or the error text
 * directly. Access rights and system errors differ by platform, so Windows reads the file's access
 * list where other systems read the mode bits, behind one shared owner-only check. The helpers
 * before the tests exist mainly for that check and for setting up files with unsuitable rights.
 */
#include "client/auth/file_session_store.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/capture_log.hpp"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types they use.
#include <aclapi.h>
#include <sddl.h>

#include "platform/win32/wide_text.hpp"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hushmark::client {
namespace {

using ::testing::EndsWith;

// Paths are UTF-8 texts, as the store takes them; std::filesystem gets them as UTF-8 too, never
// through the narrow (ANSI) form that Windows would apply.
std::filesystem::path native(const std::string& utf8) {
  // A path built from char8_t text is taken as UTF-8 on every platform, whereas one built from
  // plain char would use the local code page on Windows.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
// The way back from native(): the same bytes as plain char, ready to be passed to the store.
std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Gives each test an empty directory of its own, so fixed names such as session.json cannot
// collide between tests or runs.
class FileStore : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    // The process id separates processes running at once, the counter the tests within one
    // process.
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           fmt::format("hushmark-store-{}-{}", GetCurrentProcessId(), counter++);
    // create_directory() returns false for a directory that is already there, so leftovers stop
    // the test instead of mixing with its files.
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
#else
    std::string pattern = ::testing::TempDir() + "hushmark-store-XXXXXX";
    // mkdtemp() replaces the X characters in place, so it needs the string's own writable buffer,
    // and pattern holds the real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
#endif
  }
  // Restores the owner's rights on the directory first, since its entries cannot be removed
  // without them. The forms with an error code keep a failed cleanup from throwing out of the
  // teardown.
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const {
    return utf8(dir_ / native(name));
  }
  // Reads in binary, so that the comparison sees the exact bytes without line-end conversion. A
  // file that cannot be opened gives an empty string.
  static std::string contents(const std::string& p) {
    std::ifstream in(native(p), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The stream is a temporary, so the file is flushed and closed by the end of the statement and
  // the store can open it right away.
  static void write(const std::string& p, const std::string& bytes) {
    std::ofstream(native(p), std::ios::binary) << bytes;
  }

  // The root that path() builds on and TearDown() removes with everything in it.
  std::filesystem::path dir_;
};

#if defined(_WIN32)

// One allowing entry of an access list. The SID is held as text, so it stays valid after the
// descriptor it came from is freed.
struct Grant {
  std::string sid;
  ACCESS_MASK mask;
};

// Returns an empty string when the conversion fails. The system allocates the text, and it has to
// be given back with LocalFree.
std::string sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::string out = platform::utf16_to_utf8(text);
  LocalFree(text);
  return out;
}

std::string current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // The first call has no buffer and only reports the size needed; its failure is expected. The
  // second call fills the buffer.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  const bool read = GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  // The SID pointer leads into the user buffer, so it is turned into text here, before that buffer
  // goes away.
  return read ? sid_text(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) : std::string();
}

// The file's DACL as the system reports it: the grants, or nullopt for no DACL at all (which
// would let everyone in).
std::optional<std::vector<Grant>> allowed_grants(const std::string& path) {
  // This will point into the descriptor and is not freed by itself. Everything needed from it is
  // copied before the descriptor is released.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring wide = platform::utf8_to_utf16(path);
  if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot read the security of " << path;
    // A failed read is already recorded as a test failure. The empty list keeps it distinct from
    // nullopt, which stands for a file without a DACL.
    return std::vector<Grant>();
  }
  std::optional<std::vector<Grant>> grants;
  // A missing DACL and an empty one are opposites: the first lets everyone in, the second nobody.
  // Only the second yields a list, with no entries.
  if (dacl != nullptr) {
    grants.emplace();
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      ACE_HEADER* header = nullptr;
      if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
      // Entries of other types, such as denials, grant nothing and are laid out for other
      // purposes, so they are skipped before the cast.
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
      // The SID is stored inside the entry itself, beginning at SidStart, so the address of that
      // field is the SID pointer.
      grants->push_back({sid_text(&ace->SidStart), ace->Mask});
    }
  }
  LocalFree(descriptor);
  return grants;
}

// Only the current user may read and write. Wine describes every file beside its owner with
// the local system account as well, which is the system itself, not another user.
void expect_owner_only(const std::string& path) {
  const std::string user = current_user_sid();
  // sid_text() also gives an empty string on failure, so an empty user here could match an
  // unreadable entry by accident.
  ASSERT_FALSE(user.empty());
  const auto grants = allowed_grants(path);
  ASSERT_TRUE(grants.has_value()) << "no DACL: everyone has access";
  bool user_reads_and_writes = false;
  for (const Grant& grant : *grants) {
    // S-1-5-18 is the local system account. A grant to anyone else fails the test and names the
    // holder.
    EXPECT_TRUE(grant.sid == user || grant.sid == "S-1-5-18")
        << "access granted to " << grant.sid << " (mask " << grant.mask << ")";
    if (grant.sid == user) {
      // Both bits must be present: a mask with only the read bit gives a result different from the
      // pair and counts as false.
      user_reads_and_writes =
          (grant.mask & (FILE_READ_DATA | FILE_WRITE_DATA)) == (FILE_READ_DATA | FILE_WRITE_DATA);
    }
  }
  EXPECT_TRUE(user_reads_and_writes);
}

// A file made with the given security (SDDL), as another program or the user might have made it.
void create_with_security(const std::string& path, const wchar_t* sddl, const std::string& bytes) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  // CREATE_NEW matters because the given security applies only when the file is created; an
  // existing file would keep its own.
  HANDLE file = CreateFileW(platform::utf8_to_utf16(path).c_str(), GENERIC_WRITE, 0, &attributes,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(descriptor);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

// No DACL counts as open to everyone, the same as an explicit entry for S-1-1-0, the group
// Everyone.
bool grants_everyone(const std::string& path) {
  const auto grants = allowed_grants(path);
  if (!grants) return true;
  for (const Grant& grant : *grants) {
    if (grant.sid == "S-1-1-0") return true;
  }
  return false;
}

#else

void expect_owner_only(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. The comparison is exact, so both
  // an extra right for the group and a missing one for the owner fail.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

#endif

TEST_F(FileStore, MissingFileIsNothingSavedAndClearsFine) {
  // The second name lacks its directory as well as the file, and that too must read as nothing
  // saved.
  for (const char* name : {"session.json", "absent/session.json"}) {
    FileSessionStore store(path(name));
    auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value()) << to_string(loaded.error());
    EXPECT_FALSE(loaded->has_value()) << name;
    auto cleared = store.clear();
    EXPECT_TRUE(cleared.has_value()) << name << ": " << to_string(cleared.error());
  }
}

TEST_F(FileStore, SaveCreatesAnOwnerOnlyFileWithTheTextAndLoadReadsIt) {
  testing::CaptureLog capture;
  FileSessionStore store(path("session.json"));
  ASSERT_TRUE(store.save({"secret-refresh-token", "a@b.c"}).has_value());
  expect_owner_only(store.path());
  EXPECT_EQ(contents(store.path()), R"({"refresh_token":"secret-refresh-token","email":"a@b.c"})");

  // A shorter record replaces the longer one completely.
  ASSERT_TRUE(store.save({"t", ""}).has_value());
  EXPECT_EQ(contents(store.path()), R"({"refresh_token":"t","email":""})");
  expect_owner_only(store.path());
  auto loaded = store.load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, (StoredSession{"t", ""}));

  ASSERT_TRUE(store.clear().has_value());
  // Clearing removes the file itself and does not merely empty it.
  EXPECT_FALSE(std::filesystem::exists(native(store.path())));
  EXPECT_TRUE(capture.records().empty());  // stores never log, the token least of all
}

TEST_F(FileStore, SavingOverAFileOthersCanReadMakesItOwnerOnly) {
  // A file made beforehand (by hand, with the usual permissions) must not leave the token
  // readable to other users once it is written.
#if defined(_WIN32)
  create_with_security(path("session.json"), L"D:(A;;FA;;;WD)", "old");
  // Confirms that the file really starts out open to everyone; otherwise the check after the save
  // would prove nothing.
  ASSERT_TRUE(grants_everyone(path("session.json")));
#else
  write(path("session.json"), "old");
  // Set explicitly, because the umask may already have narrowed the rights of the new file.
  ASSERT_EQ(chmod(path("session.json").c_str(), 0644), 0);
#endif
  FileSessionStore store(path("session.json"));
  ASSERT_TRUE(store.save({"secret-refresh-token", ""}).has_value());
  expect_owner_only(store.path());
  EXPECT_EQ(contents(store.path()), R"({"refresh_token":"secret-refresh-token","email":""})");
}

TEST_F(FileStore, SaveIntoAMissingDirectoryFails) {
  FileSessionStore store(path("absent/session.json"));
  auto saved = store.save({"t", ""});
  ASSERT_FALSE(saved.has_value());
#if defined(_WIN32)
  // The system's own description of ERROR_PATH_NOT_FOUND, whatever its wording.
  EXPECT_THAT(fmt::format("{}", saved.error()), EndsWith(" (os error 3)"));
  EXPECT_EQ(saved.error().text, platform::system_error_text(ERROR_PATH_NOT_FOUND));
#else
  EXPECT_EQ(fmt::format("{}", saved.error()),
            "credential store: No such file or directory (os error 2)");
#endif
  // A failed save must not have created the missing directory on the way.
  EXPECT_FALSE(std::filesystem::exists(native(path("absent"))));
}

TEST_F(FileStore, UnreadableContentsFailWithTheReadersDescription) {
  struct Case {
    const char* bytes;
    const char* error;
  };
  // The columns count from one: {"refresh_token":"r"} has 21 characters and the missing field is
  // noticed at its closing brace, while null begins at column 30. Bytes that are not UTF-8 are
  // refused without a position.
  for (const Case& c : {
           Case{"", "credential store: EOF while parsing a value at line 1 column 0"},
           Case{R"({"refresh_token":"r"})",
                "credential store: missing field \"email\" at line 1 column 21"},
           Case{R"({"refresh_token":"r","email":null})",
                "credential store: invalid type: null, expected a string at line 1 column 30"},
           Case{"{\"refresh_token\":\"\xff\",\"email\":\"\"}",
                "credential store: stream did not contain valid UTF-8"},
       }) {
    // Replaces the previous case's contents completely, so the cases do not depend on their order.
    write(path("session.json"), c.bytes);
    FileSessionStore store(path("session.json"));
    auto loaded = store.load();
    ASSERT_FALSE(loaded.has_value()) << c.bytes;
    EXPECT_EQ(to_string(loaded.error()), c.error);
    EXPECT_EQ(contents(path("session.json")), c.bytes);  // left as it was
  }
}

TEST_F(FileStore, ADirectoryOrAnUnreadableFileIsAnError) {
  // Left empty on purpose: a general remove call would delete an empty directory, so clear() could
  // wrongly succeed on it.
  std::filesystem::create_directory(native(path("dir")));
  auto as_dir = FileSessionStore(path("dir")).load();
  ASSERT_FALSE(as_dir.has_value());
  auto cleared = FileSessionStore(path("dir")).clear();
  ASSERT_FALSE(cleared.has_value());
  auto saved = FileSessionStore(path("dir")).save({"t", ""});
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(native(path("dir"))));  // an empty one too
#if defined(_WIN32)
  // Windows opens and deletes no directory as a file: access is denied, in its own words.
  const std::string denied = platform::system_error_text(ERROR_ACCESS_DENIED);
  EXPECT_THAT(denied, EndsWith(" (os error 5)"));
  EXPECT_EQ(as_dir.error().text, denied);
  EXPECT_EQ(cleared.error().text, denied);
  EXPECT_EQ(saved.error().text, denied);

  // A file another program holds open without sharing it.
  write(path("held.json"), R"({"refresh_token":"r","email":""})");
  // A share mode of 0 makes every other attempt to open the file fail while this handle is open.
  HANDLE held = CreateFileW(platform::utf8_to_utf16(path("held.json")).c_str(), GENERIC_READ, 0,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto locked = FileSessionStore(path("held.json")).load();
  // Closed before the assertion, which could otherwise leave the test with the handle open and
  // keep the teardown from deleting the file.
  CloseHandle(held);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error().text, platform::system_error_text(ERROR_SHARING_VIOLATION));
#else
  EXPECT_EQ(as_dir.error().text, "Is a directory (os error 21)");
  EXPECT_EQ(cleared.error().text, "Is a directory (os error 21)");
  EXPECT_EQ(saved.error().text, "Is a directory (os error 21)");

  if (geteuid() != 0) {  // permissions do not stop root
    write(path("locked.json"), R"({"refresh_token":"r","email":""})");
    // Mode 0 shuts out the owner too. The teardown can still delete the file, as that takes rights
    // on the directory and not on the file.
    chmod(path("locked.json").c_str(), 0);
    auto locked = FileSessionStore(path("locked.json")).load();
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error().text, "Permission denied (os error 13)");
  }
#endif
}

TEST_F(FileStore, APathOutsideAsciiIsUsedAsGiven) {
  // A profile folder named after its user, as HUSHMARK_SESSION_FILE would point into it.
  const std::string folder = path("\u0414\u043c\u0438\u0442\u0440\u0438\u0439");
  ASSERT_TRUE(std::filesystem::create_directory(native(folder)));
  // Adds an accented letter, a space and a character beyond U+FFFF, which takes two units in
  // UTF-16, so a conversion limited to single units would change the name.
  const std::string file = folder + "/s\u00e9ance \U0001F600.json";
  FileSessionStore store(file);
  ASSERT_TRUE(store.save({"r", "\u00e9@b.c"}).has_value());
  EXPECT_TRUE(std::filesystem::exists(native(file)));
  // Exactly one entry: neither a leftover temporary file nor a second file under a garbled name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(native(folder)),
                          std::filesystem::directory_iterator()),
            1);
  auto loaded = store.load();
  ASSERT_TRUE(loaded.has_value()) << to_string(loaded.error());
  // The e-mail holds a character outside ASCII as well, so the contents must survive the round
  // trip just as the path does.
  EXPECT_EQ(*loaded, (StoredSession{"r", "\u00e9@b.c"}));
  ASSERT_TRUE(store.clear().has_value());
  EXPECT_FALSE(std::filesystem::exists(native(file)));
}

}  // namespace
}  // namespace hushmark::client
