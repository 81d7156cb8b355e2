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
