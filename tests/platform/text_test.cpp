#include "platform/text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace hushmark::platform {
namespace {

#if defined(HUSHMARK_ICU_TEXT)

TEST(PlatformText, RepairsIllFormedUtf8) {
  EXPECT_EQ(repair_utf8("plain"), "plain");
  EXPECT_EQ(repair_utf8("\xc3\xa9"), "\u00e9");
  EXPECT_EQ(repair_utf8("a\xc3"), "a\uFFFD");
  EXPECT_EQ(repair_utf8("a\xE2\x82z"), "a\uFFFDz");              // one maximal ill-formed subpart
  EXPECT_EQ(repair_utf8("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
}

TEST(PlatformText, Utf16LengthCountsSurrogatePairs) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\u00e9"), 1u);
  EXPECT_EQ(utf16_length("\U0001F600"), 2u);
}

struct IllFormedCase {
  const char* name;
  const char* bytes;
  std::size_t units;  // one per U+FFFD and per well-formed unit
};

void PrintTo(const IllFormedCase& c, std::ostream* out) {
  *out << c.name;
}

class Utf16LengthOfIllFormedText : public ::testing::TestWithParam<IllFormedCase> {};

// The credential store's size limit counts what would be stored, so the count of an ill-formed
// text is that of its repaired form: one unit per ill-formed sequence, not per byte.
TEST_P(Utf16LengthOfIllFormedText, CountsOneUnitPerReplacement) {
  const IllFormedCase& c = GetParam();
  EXPECT_EQ(utf16_length(c.bytes), c.units);
  EXPECT_EQ(utf16_length(c.bytes), utf16_length(repair_utf8(c.bytes)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16LengthOfIllFormedText,
    ::testing::Values(IllFormedCase{"lone_continuation_byte", "a\x80z", 3},
                      IllFormedCase{"byte_that_never_begins_a_sequence", "\xff", 1},
                      IllFormedCase{"three_byte_sequence_cut_short", "\xe2\x82", 1},
                      IllFormedCase{"four_byte_sequence_cut_short", "\xf0\x9f\x98z", 2},
                      IllFormedCase{"cut_short_then_a_new_sequence", "\xe2\x82\xc3\xa9", 2},
                      IllFormedCase{"overlong_two_bytes", "\xc0\xaf", 2},
                      IllFormedCase{"encoded_surrogate", "\xed\xa0\x80", 3},
                      IllFormedCase{"past_the_last_code_point", "\xf4\x90\x80\x80", 4},
                      IllFormedCase{"after_a_surrogate_pair", "\U0001F600\xe2\x82", 3}),
    [](const auto& test) { return std::string(test.param.name); });

#endif

TEST(PlatformText, ChecksUtf8Strictly) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("a\u00e9\U0001F600"));
  for (const char* bad : {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                          "\xe2\x82", "\x80", "\xf0\x80\x80\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

TEST(PlatformText, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_white_space(""), "");
  EXPECT_EQ(trim_unicode_white_space(" \t\r\n"), "");
  EXPECT_EQ(trim_unicode_white_space("\u2028x y\u0085"), "x y");
  EXPECT_EQ(trim_unicode_white_space("\u3000\u00a0 guid \u2009\u205f"), "guid");
  EXPECT_EQ(trim_unicode_white_space("\u200bx"), "\u200bx");  // zero width space is not White_Space
  EXPECT_EQ(trim_unicode_white_space("x\U0001F600"), "x\U0001F600");
  // An ill-formed byte ends the trimming from its side.
  EXPECT_EQ(trim_unicode_white_space(" \xff x \x80 "), "\xff x \x80");
}

}  // namespace
}  // namespace hushmark::platform
