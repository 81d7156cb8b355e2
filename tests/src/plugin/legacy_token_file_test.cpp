// The older version's token file: removed when it is there, with its folder when nothing else is
// in it; otherwise nothing happens and nothing is logged.

#include "src/plugin/legacy_token_file.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/src/plugin/plugin_log_lines.hpp"
#include "tests/support/capture_log.hpp"
#include "tests/support/env_guard.hpp"
#include "tests/support/temp_dir.hpp"

namespace hushmark::obs {
namespace {

namespace fs = std::filesystem;

// The complete line expected in the log; the cases compare against it exactly, so a change of
// wording or level in the code under test has to be made here as well.
const std::string kRemoved =
    plugin_line(log::Level::Info, "removed the token file of an older version");

// Creates missing parent folders first, since opening a stream does not. The stream is a temporary
// that closes at the end of the statement, so the text is in the file before the function returns.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// What is in the folder, sorted, relative to it.
std::vector<std::string> contents(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    out.push_back(fs::relative(entry.path(), folder).string());
  // Directory iteration has no defined order, so the names are sorted before they are compared
  // with a fixed list. Folders are listed as well as files, which is how a case can see that an
  // empty folder was left or removed.
  std::sort(out.begin(), out.end());
  return out;
}

// Files and folders describe the state before the call. The list of what is left must already be
// sorted and must name every parent folder.
struct LegacyCase {
  const char* name;
  std::vector<std::string> files;    // created, relative to the application-data folder
  std::vector<std::string> folders;  // created empty
  std::vector<std::string> left;     // what is there afterwards
  bool removed;                      // logged
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const LegacyCase& c, std::ostream* out) {
  *out << c.name;
}

class LegacyTokenFile : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyTokenFile, IsRemovedOnlyWhenThereAndItsFolderOnlyWhenEmpty) {
  const LegacyCase& c = GetParam();
  testing::TempDir app_data;
  for (const auto& f : c.files) write(app_data.path() / f, "{\"access\":\"x\"}");
  for (const auto& d : c.folders) fs::create_directories(app_data.path() / d);
  // Capturing starts once the folders are set up, right before the call under test.
  testing::CaptureLog log;
  remove_legacy_token_file(app_data.path());
  EXPECT_EQ(contents(app_data.path()), c.left);
  // The whole list is compared, so an unexpected extra line fails the case just as a missing one
  // does.
  EXPECT_EQ(log_lines(log), c.removed ? std::vector{kRemoved} : std::vector<std::string>{});
}

// The folder goes only as a consequence of removing the file: an empty "hushmark" that never held
// it stays. Anything else inside keeps the folder, even an empty subfolder such as "logs". A
// directory called tokens.json is not the token file, so it is left and nothing is logged.
INSTANTIATE_TEST_SUITE_P(
    Folders, LegacyTokenFile,
    ::testing::Values(LegacyCase{"NoFolder", {}, {}, {}, false},
                      LegacyCase{"FolderWithoutTheFile", {}, {"hushmark"}, {"hushmark"}, false},
                      LegacyCase{"OnlyTheFile", {"hushmark/tokens.json"}, {}, {}, true},
                      LegacyCase{"TheFileAndAnother",
                                 {"hushmark/tokens.json", "hushmark/notes.txt"},
                                 {},
                                 {"hushmark", "hushmark/notes.txt"},
                                 true},
                      LegacyCase{"TheFileAndAnEmptyFolder",
                                 {"hushmark/tokens.json"},
                                 {"hushmark/logs"},
                                 {"hushmark", "hushmark/logs"},
                                 true},
                      LegacyCase{"ADirectoryOfThatName",
                                 {},
                                 {"hushmark/tokens.json"},
                                 {"hushmark", "hushmark/tokens.json"},
                                 false},
                      LegacyCase{
                          "ElsewhereOnly",
                          {"tokens.json", "other/hushmark/tokens.json"},
                          {},
                          {"other", "other/hushmark", "other/hushmark/tokens.json", "tokens.json"},
                          false}),
    [](const ::testing::TestParamInfo<LegacyCase>& param) {
      return std::string(param.param.name);
    });

TEST(LegacyTokenFileAccess, IsLookedForInTheSystemsApplicationDataFolder) {
  testing::TempDir config;
  testing::EnvGuard env;
  // Points the lookup at the temporary folder, so the call without an argument does not reach the
  // real configuration of whoever runs the test.
  env.set("XDG_CONFIG_HOME", config.path().string());
  write(config.path() / "hushmark/tokens.json", "x");
  testing::CaptureLog log;
  remove_legacy_token_file();
  EXPECT_EQ(contents(config.path()), std::vector<std::string>{});
  EXPECT_EQ(log_lines(log), std::vector{kRemoved});

  // No folder named at all: nothing to do.
  env.unset("XDG_CONFIG_HOME").unset("HOME");
  // The line from the first call is still captured; without clearing it the empty list expected
  // below could not match.
  log.clear();
  remove_legacy_token_file();
  EXPECT_EQ(log_lines(log), std::vector<std::string>{});
}

}  // namespace
}  // namespace hushmark::obs
