// The UTF-16 conversions behind every Windows interface of the platform layer.

#include "platform/win32/wide_text.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hushmark::platform {
namespace {

using ::testing::EndsWith;

// Holds one UTF-16 input with the results of both conversions, which agree unless the input has an
// unpaired surrogate.
struct WideCase {
  const char* name;
  std::wstring wide;
  std::optional<std::string> strict;  // nullopt: refused
  std::string lenient;
};

void PrintTo(const WideCase& c, std::ostream* out) {
  *out << c.name;
}

class WideToUtf8 : public ::testing::TestWithParam<WideCase> {};

// Well-formed input must give the same text from both conversions and survive the way back.
// Ill-formed input has no strict result, so the way back is skipped: U+FFFD would not return the
// original units.
TEST_P(WideToUtf8, StrictRefusesOnlyUnpairedSurrogatesAndLenientReplacesThem) {
  const WideCase& c = GetParam();
  EXPECT_EQ(utf16_to_utf8_strict(c.wide), c.strict);
  EXPECT_EQ(utf16_to_utf8(c.wide), c.lenient);
  if (c.strict) {
    EXPECT_EQ(utf8_to_utf16(*c.strict), c.wide);  // and back, unchanged
  }
}

// The pair D83D DE00 combines to U+1F600; the same units in reverse order are two unpaired
// surrogates and become two U+FFFD. The embedded NUL cases give their length of 3 explicitly, as
// the text would otherwise end after "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, WideToUtf8,
    ::testing::Values(WideCase{"empty", L"", "", ""}, WideCase{"ascii", L"plain", "plain", "plain"},
                      WideCase{"cyrillic", L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439",
                               "\u0414\u043c\u0438\u0442\u0440\u0438\u0439",
                               "\u0414\u043c\u0438\u0442\u0440\u0438\u0439"},
                      WideCase{"surrogate_pair", L"\xD83D\xDE00", "\U0001F600", "\U0001F600"},
                      WideCase{"embedded_nul", std::wstring(L"a\0b", 3), std::string("a\0b", 3),
                               std::string("a\0b", 3)},
                      WideCase{"high_surrogate_at_the_end", L"ab\xD800", std::nullopt, "ab\uFFFD"},
                      WideCase{"low_surrogate_first", L"\xDC00z", std::nullopt, "\uFFFDz"},
                      WideCase{"pair_in_the_wrong_order", L"\xDE00\xD83D", std::nullopt,
                               "\uFFFD\uFFFD"}),
    [](const auto& test) { return std::string(test.param.name); });

// The wording depends on the system and its language, so the test pins only the form: some
// description on one line, followed by the code. ERROR_ACCESS_DENIED is 5.
TEST(SystemErrorText, IsTheSystemsDescriptionWithTheCode) {
  const std::string denied = system_error_text(ERROR_ACCESS_DENIED);
  const std::string suffix = " (os error 5)";
  ASSERT_THAT(denied, EndsWith(suffix));
  // Cuts the suffix off so that the description can be checked alone; the assertion before it
  // guarantees that the subtraction cannot wrap around.
  const std::string text = denied.substr(0, denied.size() - suffix.size());
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text, "unknown error");
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);  // one line, however it was given
  EXPECT_NE(text.back(), ' ');
  // A code the system has no text for still says which code it was.
  EXPECT_EQ(system_error_text(0x2FFFFFFF), "unknown error (os error 805306367)");
}

}  // namespace
}  // namespace hushmark::platform
