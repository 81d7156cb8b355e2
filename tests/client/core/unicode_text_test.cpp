// Unicode case folding and counting as the word lists and the live protocol use them.

#include <gtest/gtest.h>

#include "client/core/unicode_text.hpp"

namespace hushmark::client {
namespace {

TEST(UnicodeText, FullLowerCaseAndScalarCount) {
  EXPECT_EQ(full_lower_case("ПРИВЕТ Ёж"), "привет ёж");
  EXPECT_EQ(full_lower_case("\u0130"), "i\u0307");  // full mapping: two code points
  EXPECT_EQ(scalar_count("ёж\xF0\x9F\x98\x80"), 3u);
}

TEST(UnicodeText, UpperCaseFirstMapsOnlyTheFirstCharacterInFull) {
  const struct {
    std::string_view text;
    std::string_view upper;
  } cases[] = {
      {"", ""},
      {"gold", "Gold"},
      {"Gold", "Gold"},
      {"ёлка ёж", "Ёлка ёж"},
      {"\u00DFtudio", "SStudio"},                  // one character becomes two
      {"\uFB01ne", "FIne"},                        // the ligature fi
      {"9lives", "9lives"},                        // nothing to map
      {"\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80x"},  // a four-byte first character stays whole
      {"gold<b>", "Gold<b>"},
  };
  for (const auto& c : cases) EXPECT_EQ(upper_case_first(c.text), c.upper) << c.text;
}

TEST(UnicodeText, SpaceOrControlByUnicodeDefinitions) {
  const struct {
    std::string_view text;
    bool found;
  } cases[] = {
      {"", false},
      {"https://a.test/x", false},
      {"https://\u0444.test/\u00E9", false},
      {"a b", true},
      {"a\tb", true},
      {"a\u00A0b", true},  // no-break space
      {"a\u2028b", true},  // line separator
      {"a\u3000b", true},  // ideographic space
      {"a\x7F", true},     // delete
      {"a\u0085", true},   // next line: both a control and white space
      {"a\u0090", true},   // C1 control
      {"a\xFF", true},     // not UTF-8
      {std::string_view("a\0b", 3), true},
  };
  for (const auto& c : cases) EXPECT_EQ(has_space_or_control(c.text), c.found) << c.text;
}

TEST(UnicodeText, FirstScalarsNeverCutsACharacter) {
  const struct {
    std::string_view text;
    std::size_t count;
    std::string_view first;
  } cases[] = {
      {"", 0, ""},
      {"", 3, ""},
      {"abc", 0, ""},
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 4, "abc"},
      {"ёж\xF0\x9F\x98\x80z", 1, "ё"},
      {"ёж\xF0\x9F\x98\x80z", 3, "ёж\xF0\x9F\x98\x80"},
      {"ёж\xF0\x9F\x98\x80z", 4, "ёж\xF0\x9F\x98\x80z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_scalars(c.text, c.count), c.first) << c.text << " " << c.count;
  }
}

}  // namespace
}  // namespace hushmark::client
