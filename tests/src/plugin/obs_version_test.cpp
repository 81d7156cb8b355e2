// OBS's version text as the module hands it on: repaired, trimmed, at most 32 characters.

#include "src/plugin/obs_version.hpp"

#include <string>

#include <gtest/gtest.h>

#include "version/module_version.hpp"

namespace hushmark::obs {
namespace {

TEST(ObsVersion, IsRepairedTrimmedAndCutToItsFirst32Characters) {
  const std::string forty(40, '7');
  const std::string padded_forty = "   " + forty;
  const std::string thirty_three_cyrillic = [] {
    std::string s;
    for (int i = 0; i < 33; ++i) s += "ж";
    return s;
  }();
  const struct {
    const char* raw;
    std::string version;
  } cases[] = {
      {"29.0.2", "29.0.2"},
      {"  30.1.2\n", "30.1.2"},
      {"\t30.1.2-rc1 (modified)\r\n", "30.1.2-rc1 (modified)"},
      // Unicode white space, not only ASCII: no-break and ideographic spaces, NEL.
      {"\xc2\xa0\xe3\x80\x80"
       "30.0\xc2\x85",
       "30.0"},
      // Ill-formed bytes become U+FFFD, each counting as one character.
      {"30\xff.0\xc3", "30\xef\xbf\xbd.0\xef\xbf\xbd"},
      {forty.c_str(), std::string(32, '7')},
      {thirty_three_cyrillic.c_str(), thirty_three_cyrillic.substr(0, 64)},
      // The cut comes after the trim.
      {padded_forty.c_str(), std::string(32, '7')},
      {"   ", ""},
      {"", ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(obs_version_from(c.raw), c.version) << (c.raw ? c.raw : "(null)");
  }
}

TEST(ObsVersion, TheModulesOwnVersionIsKeptWhole) {
  EXPECT_EQ(version_text(kModuleVersion), "1.1.3");
  EXPECT_EQ(version_text(std::string(33, 'v')), std::string(32, 'v'));
}

}  // namespace
}  // namespace hushmark::obs
