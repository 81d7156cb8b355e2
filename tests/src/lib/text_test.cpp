// Text helpers of the module that need no running OBS.

#include <string>

#include <gtest/gtest.h>

#include "src/lib/c_string.hpp"
#include "src/lib/locale.hpp"

namespace hushmark::obs {
namespace {

// Case tables name their cases: a failing case shows up under its own name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// The flag is true for the English site and false for the Russian one.
struct LocaleCase {
  const char* name;
  const char* locale;
  bool english;
};

class EnglishSite : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(EnglishSite, OnlyTheRussianLanguagePartGivesRussianLinks) {
  EXPECT_EQ(english_site_for_locale(GetParam().locale), GetParam().english);
}

// The locale is trimmed, cut at the first dash or underscore and compared with "ru" regardless of
// case. So "  ru-ru  " gives "ru" and the Russian site, while "rus" stays whole and "-ru" has an
// empty language part, and both get the English site. An inner space does not cut, so "ru RU" is
// English as well.
INSTANTIATE_TEST_SUITE_P(
    EnglishSiteForLocale, EnglishSite,
    ::testing::Values(
        LocaleCase{"Ru", "ru", false}, LocaleCase{"RuDashRU", "ru-RU", false},
        LocaleCase{"RuUnderscoreRU", "ru_RU", false}, LocaleCase{"UpperRU", "RU", false},
        LocaleCase{"SpacesAround", "  ru-ru  ", false},
        LocaleCase{"UnicodeSpacesAround", "\u3000rU\u00A0", false},
        LocaleCase{"TrailingDash", "ru-", false}, LocaleCase{"OtherRegion", "Ru_UA", false},
        LocaleCase{"ThreeLetters", "rus", true}, LocaleCase{"Ukrainian", "uk-UA", true},
        LocaleCase{"OneLetter", "r", true}, LocaleCase{"Empty", "", true},
        LocaleCase{"English", "en-US", true}, LocaleCase{"LeadingDash", "-ru", true},
        LocaleCase{"SpaceIsNoSeparator", "ru RU", true},
        LocaleCase{"InvalidByteFirst", "\xFFru", true}, LocaleCase{"CyrillicLetters", "ру", true}),
    case_name<LocaleCase>);

// The lengths are explicit so that the NULs get into the strings at all. The text after a NUL is
// kept: "a\0b" becomes "ab", not "a".
TEST(ToCString, RemovesEveryNul) {
  EXPECT_EQ(to_c_string(std::string("a\0b", 3)), "ab");
  EXPECT_EQ(to_c_string(std::string("\0\0", 2)), "");
  const std::string c = to_c_string("Фильтр");
  EXPECT_STREQ(c.c_str(), "Фильтр");
}

// A single pass over the text: an inserted value is not searched again, so a value that contains
// its own placeholder cannot repeat forever. In "{{a}}" only the inner "{a}" matches, which leaves
// the outer braces around "v".
TEST(ReplacePlaceholder, ReplacesEveryOccurrenceWithoutRescanningTheValue) {
  EXPECT_EQ(replace_placeholder("{a}-{a}", {"a", "x"}), "x-x");
  EXPECT_EQ(replace_placeholder("{a}", {"a", "{a}{a}"}), "{a}{a}");
  EXPECT_EQ(replace_placeholder("{{a}}", {"a", "v"}), "{v}");
  EXPECT_EQ(replace_placeholder("{a} {b}", {"c", "v"}), "{a} {b}");
  EXPECT_EQ(replace_placeholder("", {"a", "v"}), "");
}

TEST(LocaleTextFmt, LaterPlaceholdersSeeValuesInsertedForEarlierOnes) {
  // No lookup is loaded here, so every key is its own text.
  ASSERT_EQ(current_locale_lookup(), nullptr);
  // The pairs are applied in turn, each to the result so far: "{a}/{b}" becomes "{b}/{b}" and then
  // "x/x". The order of the arguments therefore affects the result.
  EXPECT_EQ(locale_text_fmt("{a}/{b}", {{"a", "{b}"}, {"b", "x"}}), "x/x");
  EXPECT_EQ(locale_text_fmt("{b}/{a}", {{"b", "{a}"}, {"a", "y"}}), "y/y");
  // A placeholder without a matching pair stays in the text as it is.
  EXPECT_EQ(locale_text_fmt("Time.Hours {h} {m}", {{"h", "2"}}), "Time.Hours 2 {m}");
}

TEST(LocaleText, InvalidUtf8IsReplaced) {
  // 0xFF can never occur in UTF-8, and 0xC3 lacks the byte that should follow it, so each becomes
  // one U+FFFD.
  EXPECT_EQ(locale_text("ok\xFF\xC3"), "ok\uFFFD\uFFFD");
  EXPECT_STREQ(locale_text_ref("Filter.Name"), "Filter.Name");
}

}  // namespace
}  // namespace hushmark::obs
