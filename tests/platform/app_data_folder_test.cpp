// The folder where an older version kept its files: the system's own answer.

#include "platform/app_data_folder.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/scoped_variable.hpp"

namespace hushmark::platform {
namespace {

using testing::NativeText;
using testing::ScopedVariable;

#if defined(_WIN32)

TEST(AppDataFolder, IsTheRoamingFolderTheSystemNames) {
  auto folder = app_data_folder();
  // Ends the test on an error, since the checks after it read the path.
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_TRUE(folder->is_absolute()) << folder->string();
  EXPECT_TRUE(std::filesystem::is_directory(*folder)) << folder->string();
  // The same folder the system gives every process in APPDATA.
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  // Building a path from a null pointer is undefined, so an unset variable has to stop the test
  // here.
  ASSERT_NE(appdata, nullptr);
  // Compares which folder the paths lead to, not their spelling, so a difference in letter case
  // does not matter.
  EXPECT_TRUE(std::filesystem::equivalent(*folder, std::filesystem::path(appdata)))
      << folder->string();
  EXPECT_EQ(folder->filename(), std::filesystem::path(L"Roaming"));
}

#else

struct FolderCase {
  const char* name;
  // No value and an empty text are separate cases, NoConfigHome and EmptyConfigHome, though both
  // should lead to HOME.
  std::optional<NativeText> config_home;
  std::optional<NativeText> home;
  std::optional<std::string> folder;  // none: no folder
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FolderCase's namespace.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

class AppDataFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(AppDataFolder, FollowsTheBaseDirectoryRules) {
  const FolderCase& c = GetParam();
  // Both variables come from the row, so the machine's own values do not decide the result. The
  // objects live to the end of the test and so cover the call below.
  ScopedVariable config_home("XDG_CONFIG_HOME", c.config_home);
  ScopedVariable home("HOME", c.home);
  auto folder = app_data_folder();
  if (c.folder) {
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->string(), *c.folder);
  } else {
    ASSERT_FALSE(folder) << folder->string();
    EXPECT_EQ(folder.error(), "neither XDG_CONFIG_HOME nor HOME names an absolute folder");
  }
}

// A usable XDG_CONFIG_HOME is taken as it stands, while HOME gets .config added: "/cfg" gives
// /cfg, "/home/u" gives /home/u/.config. An empty, relative or non-UTF-8 XDG_CONFIG_HOME is passed
// over (the byte \xff cannot occur in UTF-8). HOME has to be absolute too, and a slash at its end
// must not be doubled.
INSTANTIATE_TEST_SUITE_P(
    Linux, AppDataFolder,
    ::testing::Values(FolderCase{"ConfigHome", "/cfg/here", "/home/u", "/cfg/here"},
                      FolderCase{"ConfigHomeWithoutHome", "/cfg", std::nullopt, "/cfg"},
                      FolderCase{"NoConfigHome", std::nullopt, "/home/u", "/home/u/.config"},
                      FolderCase{"EmptyConfigHome", "", "/home/u", "/home/u/.config"},
                      FolderCase{"RelativeConfigHome", "cfg", "/home/u", "/home/u/.config"},
                      FolderCase{"ConfigHomeNotUnicode", "/cfg\xff", "/home/u", "/home/u/.config"},
                      FolderCase{"HomeWithTrailingSlash", std::nullopt, "/home/u/",
                                 "/home/u/.config"},
                      FolderCase{"Neither", std::nullopt, std::nullopt, std::nullopt},
                      FolderCase{"RelativeHome", std::nullopt, "home/u", std::nullopt},
                      FolderCase{"EmptyHome", "", "", std::nullopt}),
    [](const ::testing::TestParamInfo<FolderCase>& param) {
      return std::string(param.param.name);
    });

#endif

}  // namespace
}  // namespace hushmark::platform
