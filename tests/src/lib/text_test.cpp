// Text helpers of the module that need no running OBS.

#include <string>

#include <gtest/gtest.h>

#include "src/lib/c_string.hpp"
#include "src/lib/locale.hpp"

namespace hushmark::obs {
namespace {

TEST(EnglishSiteForLocale, OnlyTheRussianLanguagePartGivesRussianLinks) {
  for (const char* locale :
       {"ru", "ru-RU", "ru_RU", "RU", "  ru-ru  ", "\u3000rU\u00A0", "ru-", "Ru_UA"})
    EXPECT_FALSE(english_site_for_locale(locale)) << locale;
  for (const char* locale : {"rus", "uk-UA", "r", "", "en-US", "-ru", "ru RU", "\xFFru", "ру"})
    EXPECT_TRUE(english_site_for_locale(locale)) << locale;
}

TEST(ToCString, RemovesEveryNul) {
  EXPECT_EQ(to_c_string(std::string("a\0b", 3)), "ab");
  EXPECT_EQ(to_c_string(std::string("\0\0", 2)), "");
  const std::string c = to_c_string("Фильтр");
  EXPECT_STREQ(c.c_str(), "Фильтр");
}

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
  EXPECT_EQ(locale_text_fmt("{a}/{b}", {{"a", "{b}"}, {"b", "x"}}), "x/x");
  EXPECT_EQ(locale_text_fmt("{b}/{a}", {{"b", "{a}"}, {"a", "y"}}), "y/y");
  EXPECT_EQ(locale_text_fmt("Time.Hours {h} {m}", {{"h", "2"}}), "Time.Hours 2 {m}");
}

TEST(LocaleText, InvalidUtf8IsReplaced) {
  EXPECT_EQ(locale_text("ok\xFF\xC3"), "ok\uFFFD\uFFFD");
  EXPECT_STREQ(locale_text_ref("Filter.Name"), "Filter.Name");
}

}  // namespace
}  // namespace hushmark::obs
