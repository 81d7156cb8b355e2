// The module's locale, loaded by libobs from the real locale files.

#include <atomic>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "src/lib/locale.hpp"
#include "tests/obs/obs_host.hpp"

namespace hushmark::obs {
namespace {

using testing::ObsHost;
using Placeholders = std::set<std::string>;

// Every key the module uses and the placeholders its text must carry.
const std::map<std::string, Placeholders>& expected_keys() {
  // The map is built on the first call and then shared by reference. Keys in the long list get an
  // empty set, meaning that their text may hold no placeholder; those with placeholders follow one
  // by one.
  static const std::map<std::string, Placeholders> keys = [] {
    std::map<std::string, Placeholders> k;
    for (const char* key : {"Module.Description",
                            "Filter.Name",
                            "VideoSync.FilterName",
                            "Status.SignedOut",
                            "Status.Disabled",
                            "Status.Standby",
                            "Status.NoAudio",
                            "Status.Connecting",
                            "Status.Active",
                            "Status.Linking",
                            "Problem.Offline",
                            "Problem.ServerUnavailable",
                            "Problem.RecognizerUnavailable",
                            "Problem.AccountInUse",
                            "Problem.RateLimited",
                            "Account.Title",
                            "Account.Loading",
                            "Account.Prompt",
                            "Account.Expired",
                            "Account.Blocked",
                            "Account.CodeExpired",
                            "Account.Unreachable",
                            "Account.SignIn",
                            "Account.SignIn.Tooltip",
                            "Account.OpenLink",
                            "Account.Cancel",
                            "Account.CheckQuota",
                            "Account.SignOut",
                            "Tier.Pro",
                            "Tier.Free",
                            "Tier.Start",
                            "Tier.Studio",
                            "Tier.Premium",
                            "Time.UnderMinute",
                            "Censor.Preset",
                            "Censor.Preset.Tooltip",
                            "Preset.Forbidden",
                            "Preset.ForbiddenProfanity",
                            "Preset.All",
                            "Video.Source",
                            "Video.None",
                            "Video.Missing",
                            "TestGuide.Title",
                            "Advanced.Show",
                            "Advanced.Title",
                            "Censor.Language",
                            "Censor.Language.Tooltip",
                            "Language.Russian",
                            "Language.English",
                            "Censor.Mode",
                            "Mode.Beep",
                            "Mode.Mute",
                            "Censor.Delay",
                            "Censor.Delay.Tooltip",
                            "Unit.Seconds",
                            "Censor.Activity",
                            "Censor.Activity.Tooltip",
                            "Activity.OnAir",
                            "Activity.Always",
                            "Censor.Unchecked",
                            "Censor.Unchecked.Tooltip",
                            "Unchecked.Mute",
                            "Unchecked.Pass",
                            "Censor.CustomWords",
                            "Censor.CustomWords.Tooltip",
                            "Censor.AllowedWords",
                            "Censor.AllowedWords.Tooltip"})
      k[key] = {};
    // Names stand without their braces: this text must contain {left} and {pricing} and no other
    // placeholder, in each language.
    k["Status.ActiveLow"] = {"left", "pricing"};
    k["Status.Retrying"] = {"reason"};
    k["Status.QuotaExhausted"] = {"pricing"};
    k["Status.DeviceLimit"] = {"pricing"};
    k["Status.Busy"] = {"source"};
    k["Update.Available"] = {"version", "url"};
    k["Account.Linking"] = {"code", "link"};
    k["Account.SignedIn"] = {"email"};
    k["Account.Plan"] = {"tier", "left", "pricing"};
    k["Time.HoursMinutes"] = {"h", "m"};
    k["Time.Hours"] = {"h"};
    k["Time.Minutes"] = {"m"};
    k["Video.ThisSource"] = {"name"};
    k["Video.Source.Tooltip"] = {"delay"};
    k["TestGuide.Steps"] = {"delay"};
    k["Footer.About"] = {"version", "help"};
    return k;
  }();
  return keys;
}

// Key="Value" lines of one locale file, read here independently of libobs.
std::map<std::string, std::string> read_locale_file(const std::string& name) {
  std::ifstream in(std::string(HUSHMARK_DATA_DIR) + "/locale/" + name);
  // The ASSERT macros need a function returning void, so this check is not fatal. If the file
  // cannot be opened, the loop reads nothing and an empty map is returned.
  EXPECT_TRUE(in) << name;
  std::map<std::string, std::string> entries;
  // The raw string needs its own delimiter because the pattern itself contains a parenthesis
  // followed by a quote. The greedy group runs to the last quote of the line, so quotes inside a
  // text are kept.
  const std::regex line_form(R"re(^([A-Za-z0-9.]+)="(.*)"$)re");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::smatch match;
    // Only blank lines and entries are allowed, so a comment or section line in a locale file
    // fails the test.
    EXPECT_TRUE(std::regex_match(line, match, line_form)) << name << ": " << line;
    if (match.empty()) continue;
    // emplace leaves an existing entry alone and reports false, which is how a key written twice
    // is noticed; a plain assignment would hide it.
    EXPECT_TRUE(entries.emplace(match[1], match[2]).second) << name << ": duplicate " << match[1];
  }
  return entries;
}

// A set is returned, so order and repetition do not matter and translations may arrange their
// sentences freely. "{h} h {m} min" gives h and m.
Placeholders placeholders_of(const std::string& text) {
  Placeholders names;
  // Only lower-case letters between braces count, so {Name} or {x1} would not be found. The regex
  // is a named object because the iterator keeps a pointer to it.
  const std::regex placeholder(R"(\{([a-z]+)\})");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
       it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  return names;
}

class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { module_ = ObsHost::get().data_module(); }
  // The lookup is shared by the whole process. Freeing it here lets the next test start without
  // one, which WithoutALookupEveryTextIsItsKey relies on in its first line.
  void TearDown() override { free_locale_lookups(); }
  obs_module_t* module_ = nullptr;
};

struct LocaleFileCase {
  const char* name;
  const char* locale;
  const char* file;
};

class LocaleFile : public LocaleTest, public ::testing::WithParamInterface<LocaleFileCase> {};

TEST_P(LocaleFile, HoldsExactlyTheKeysAndPlaceholdersTheModuleUses) {
  const auto entries = read_locale_file(GetParam().file);
  // 83 is the 67 keys without placeholders plus the 16 with them. A new key means changing
  // expected_keys, this number and both locale files.
  EXPECT_EQ(entries.size(), 83u);
  std::map<std::string, Placeholders> found;
  for (const auto& [key, text] : entries) {
    found[key] = placeholders_of(text);
    EXPECT_FALSE(text.empty()) << key;
  }
  // Comparing whole maps catches a missing key, a surplus key and a wrong placeholder alike.
  EXPECT_EQ(found, expected_keys());
}

TEST_P(LocaleFile, IsReadTextForTextByLibobs) {
  replace_locale_lookup(module_, GetParam().locale);
  // This is fatal because without a lookup each text would be its own key, and the loop would
  // report every entry.
  ASSERT_NE(current_locale_lookup(), nullptr);
  for (const auto& [key, text] : read_locale_file(GetParam().file))
    EXPECT_EQ(locale_text(key.c_str()), text) << key;
}

INSTANTIATE_TEST_SUITE_P(Locale, LocaleFile,
                         ::testing::Values(LocaleFileCase{"English", "en-US", "en-US.ini"},
                                           LocaleFileCase{"Russian", "ru-RU", "ru-RU.ini"}),
                         [](const ::testing::TestParamInfo<LocaleFileCase>& param) {
                           // The name ends up in the test's name, where a hyphen as in "en-US" is
                           // not allowed; hence the separate name member.
                           return std::string(param.param.name);
                         });

TEST_F(LocaleTest, AnUnknownLocaleFallsBackToEnglish) {
  replace_locale_lookup(module_, "de-DE");
  // The expected text comes from the file, so rewording it does not break the test. The temporary
  // map lives until the comparison is done, which keeps c_str() valid.
  EXPECT_STREQ(locale_text_ref("Filter.Name"),
               read_locale_file("en-US.ini")["Filter.Name"].c_str());
}

TEST_F(LocaleTest, WithoutALookupEveryTextIsItsKey) {
  EXPECT_STREQ(locale_text_ref("Filter.Name"), "Filter.Name");
  // libobs refuses a missing locale and gives no lookup.
  replace_locale_lookup(module_, "en-US");
  // A failed load must also drop the English lookup set just before, and not leave it in use.
  replace_locale_lookup(module_, nullptr);
  EXPECT_EQ(current_locale_lookup(), nullptr);
  EXPECT_STREQ(locale_text_ref("Filter.Name"), "Filter.Name");
  // Placeholders are filled into whatever text was found. Here that is the key, which has no {h},
  // so it comes back unchanged.
  EXPECT_EQ(locale_text_fmt("Time.Hours", {{"h", "3"}}), "Time.Hours");
}

TEST_F(LocaleTest, KnownKeysOfAMissingTextAndMissingKeysAreTheKey) {
  replace_locale_lookup(module_, "en-US");
  EXPECT_STREQ(locale_text_ref("No.Such.Key"), "No.Such.Key");
  // The lookup uses the key as written, braces included, and finds nothing. The key then serves as
  // the text and is filled in: "No.{x}.Key" becomes "No.Such.Key".
  EXPECT_EQ(locale_text_fmt("No.{x}.Key", {{"x", "Such"}}), "No.Such.Key");
}

TEST_F(LocaleTest, ATextHandedOutStaysReadableAcrossLocaleChanges) {
  replace_locale_lookup(module_, "en-US");
  // This pointer refers to text owned by the lookup, so a replaced lookup must be kept alive until
  // free_locale_lookups. The copy records what the pointer has to go on showing.
  const char* english = locale_text_ref("Filter.Name");
  const std::string copy = english;
  // Rules out the key itself, which would stay readable without any lookup and prove nothing.
  ASSERT_NE(copy, "Filter.Name");
  replace_locale_lookup(module_, "ru-RU");
  replace_locale_lookup(module_, "en-US");
  replace_locale_lookup(module_, "ru-RU");
  EXPECT_EQ(std::string(english), copy);
  EXPECT_EQ(locale_text("Filter.Name"), read_locale_file("ru-RU.ini")["Filter.Name"]);
  // From here on the pointer in english may dangle, so it is not read again.
  free_locale_lookups();
  EXPECT_EQ(current_locale_lookup(), nullptr);
  EXPECT_STREQ(locale_text_ref("Filter.Name"), "Filter.Name");
}

TEST_F(LocaleTest, TextsCanBeReadWhileAnotherThreadSwitchesTheLocale) {
  const auto en = read_locale_file("en-US.ini")["Filter.Name"];
  const auto ru = read_locale_file("ru-RU.ini")["Filter.Name"];
  replace_locale_lookup(module_, "en-US");
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const std::string text = locale_text_ref("Filter.Name");
      // Either language is right, depending on the moment. The key is not: it would mean that the
      // reader saw a gap with no lookup between two locales.
      if (text != en && text != ru) ++unexpected;
    }
  });
  // Even rounds choose Russian and odd ones English, so every round is a real change of locale.
  for (int i = 0; i < 200; ++i) replace_locale_lookup(module_, i % 2 == 0 ? "ru-RU" : "en-US");
  stop = true;
  // The reader must have ended before the count is checked and before TearDown frees the lookups
  // it reads from.
  reader.join();
  EXPECT_EQ(unexpected.load(), 0);
}

TEST_F(LocaleTest, PlaceholdersOfRealTextsAreReplaced) {
  replace_locale_lookup(module_, "en-US");
  auto en = read_locale_file("en-US.ini");
  const std::string text = locale_text_fmt("Time.HoursMinutes", {{"h", "25"}, {"m", "1"}});
  // The expected text is built from the file's own wording with one replacement after the other,
  // so the test does not depend on how the sentence is phrased.
  EXPECT_EQ(text, replace_placeholder(replace_placeholder(en["Time.HoursMinutes"], {"h", "25"}),
                                      {"m", "1"}));
  EXPECT_EQ(text.find('{'), std::string::npos);
  EXPECT_NE(text.find("25"), std::string::npos);
  replace_locale_lookup(module_, "ru-RU");
  const std::string busy = locale_text_fmt("Status.Busy", {{"source", "Mic &amp; Co"}});
  // The inserted value must appear character for character, without any escaping or unescaping.
  EXPECT_NE(busy.find("Mic &amp; Co"), std::string::npos);
  EXPECT_EQ(busy.find("{source}"), std::string::npos);
}

}  // namespace
}  // namespace hushmark::obs
