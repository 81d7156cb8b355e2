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

}  // namespace
}  // namespace hushmark::client
