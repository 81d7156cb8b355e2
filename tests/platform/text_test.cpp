#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace hushmark::platform {
namespace {

TEST(PlatformText, RepairsIllFormedUtf8) {
  EXPECT_EQ(repair_utf8("plain"), "plain");
  EXPECT_EQ(repair_utf8("\xc3\xa9"), "\u00e9");
  EXPECT_EQ(repair_utf8("a\xc3"), "a\uFFFD");
  EXPECT_EQ(repair_utf8("a\xE2\x82z"), "a\uFFFDz");              // one maximal ill-formed subpart
  EXPECT_EQ(repair_utf8("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
}

TEST(PlatformText, ChecksUtf8Strictly) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("a\u00e9\U0001F600"));
  for (const char* bad : {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

TEST(PlatformText, Utf16LengthCountsSurrogatePairs) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\u00e9"), 1u);
  EXPECT_EQ(utf16_length("\U0001F600"), 2u);
}

TEST(PlatformText, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_white_space(""), "");
  EXPECT_EQ(trim_unicode_white_space(" \t\r\n"), "");
  EXPECT_EQ(trim_unicode_white_space("\u2028x y\u0085"), "x y");
  EXPECT_EQ(trim_unicode_white_space("\u200bx"), "\u200bx");  // zero width space is not White_Space
}

}  // namespace
}  // namespace hushmark::platform
