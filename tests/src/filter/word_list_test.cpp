// Normalisation of the user's word lists.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/filter/word_list.hpp"

namespace hushmark::obs {
namespace {

using Words = std::vector<std::string>;

// Repeats a whole string, since a letter such as "я" takes two bytes and the fill constructor of
// std::string repeats only a single char.
std::string repeat(const std::string& unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// Case tables name their cases: a failing case shows up under its own name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

struct NormalizeCase {
  const char* name;
  Words in;
  Words want;
};

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

// Compares the complete list, so order, spelling and number of the kept words are all checked at
// once.
TEST_P(Normalize, TrimsDropsEmptiesAndKeepsTheFirstSpelling) {
  EXPECT_EQ(normalize_word_list(GetParam().in), GetParam().want);
}

// Words are compared trimmed and in lower case, but the first spelling is kept. For " Word ",
// "word", "WORD\t" all three compare as "word", and the result is the trimmed first one, "Word".
// In the full mapping case the first two inputs are equal in lower case and "ix" is not, so two
// words remain.
INSTANTIATE_TEST_SUITE_P(
    NormalizeWordList, Normalize,
    ::testing::Values(
        NormalizeCase{"AsciiCaseAndSpaces", {" Word ", "word", "WORD\t"}, {"Word"}},
        NormalizeCase{"CyrillicCase", {"Мат", "мат", " МАТ "}, {"Мат"}},
        NormalizeCase{"CyrillicYo", {"Ёлка", "ёЛКА"}, {"Ёлка"}},
        NormalizeCase{"EmptyAndUnicodeSpaceOnly", {"", "   ", "\u3000\u00A0", "a"}, {"a"}},
        NormalizeCase{"UnicodeSpaceTrimmedInnerSpaceKept",
                      {"\u00A0слово\u2003", "two words", "Two Words"},
                      {"слово", "two words"}},
        // Full case mapping: U+0130 lower-cases to "i" + U+0307, not to a plain "i".
        NormalizeCase{"FullCaseMapping", {"\u0130x", "i\u0307x", "ix"}, {"\u0130x", "ix"}},
        NormalizeCase{"InputOrderKept", {"b", "a", "B"}, {"b", "a"}}),
    case_name<NormalizeCase>);

TEST(NormalizeWordList, LengthIsCountedInCharactersAfterTrimming) {
  const std::string hundred = repeat("я", 100);  // 200 bytes
  const std::string hundred_one = repeat("я", 101);
  // The word of 101 letters is dropped whole, not shortened. The other one has 104 characters with
  // its spaces but 100 after trimming, so it stays, although it takes 200 bytes.
  EXPECT_EQ(normalize_word_list({hundred_one, "  " + hundred + "  "}), Words{hundred});
  EXPECT_EQ(normalize_word_list({repeat("a", 101)}), Words{});
}

TEST(NormalizeWordList, StopsAtFiveHundredKeptWords) {
  Words in;
  // The 600 words are all different, so only the limit can shorten the list: w0 to w499 are the
  // first 500.
  for (int i = 0; i < 600; ++i) in.push_back("w" + std::to_string(i));
  const Words out = normalize_word_list(in);
  ASSERT_EQ(out.size(), 500u);
  EXPECT_EQ(out.front(), "w0");
  EXPECT_EQ(out.back(), "w499");

  // Dropped entries do not count towards the limit.
  Words with_duplicates;
  // These 600 entries form 300 pairs that differ only in case, so just x0 to x299 are kept.
  for (int i = 0; i < 300; ++i) {
    with_duplicates.push_back("x" + std::to_string(i));
    with_duplicates.push_back("X" + std::to_string(i));
  }
  // After 300 kept words there is room for 200 more, so y0 to y199 get in and the rest is left
  // out. If duplicates counted, the limit would be reached before any y.
  for (int i = 0; i < 300; ++i) with_duplicates.push_back("y" + std::to_string(i));
  const Words kept = normalize_word_list(with_duplicates);
  ASSERT_EQ(kept.size(), 500u);
  EXPECT_EQ(kept[299], "x299");
  EXPECT_EQ(kept[300], "y0");
  EXPECT_EQ(kept.back(), "y199");
}

}  // namespace
}  // namespace hushmark::obs
