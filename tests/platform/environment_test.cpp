/*
 * Checks how environment variables are read as UTF-8 text and how their presence is reported. Each
 * case puts a native value into one test variable through ScopedVariable, reads it back both ways
 * and lets the destructor restore the earlier state. The two answers differ for a value that is
 * not valid Unicode: it is present but has no text. The variable belongs to the whole process, so
 * the cases must not run at the same time within one.
 */
#include "platform/environment.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/scoped_variable.hpp"

namespace hushmark::platform {
namespace {

using testing::NativeText;
using testing::ScopedVariable;

struct EnvCase {
  const char* name;
  std::optional<NativeText> value;  // nullopt: not set
  std::optional<std::string> text;  // what env_text gives
  // Tells an unset variable from an unreadable one: env_text gives nullopt for both, but only the
  // unreadable one is present.
  bool present;
};

// Lets GoogleTest show a failing case by its name; without it the struct would be printed as raw
// bytes.
void PrintTo(const EnvCase& c, std::ostream* out) {
  *out << c.name;
}

class EnvText : public ::testing::TestWithParam<EnvCase> {};

constexpr const char* kVariable = "HUSHMARK_ENVIRONMENT_TEST";

TEST_P(EnvText, ReadsTheValueOnlyWhenItIsValidUnicode) {
  const EnvCase& c = GetParam();
  // Must stay alive until both reads are done, since its destructor puts the old value back.
  ScopedVariable variable(kVariable, c.value);
  EXPECT_EQ(env_text(kVariable), c.text);
  EXPECT_EQ(env_present(kVariable), c.present);
}

// The invalid values differ by system. On Linux, "\xe2\x82" is a three-byte sequence without its
// last byte, and "\xed\xa0\x80" would decode to the surrogate U+D800, which UTF-8 forbids. The
// long values check that nothing is cut off at the size of a buffer.
const EnvCase kCases[] = {
    {"plain", NATIVE("plain"), "plain", true},
    {"not_set", std::nullopt, std::nullopt, false},
    // An empty value is a value: it stops the user-name search and empties a base URL.
    {"empty", NATIVE(""), "", true},
    {"cyrillic_user_name", NATIVE("\u0414\u043c\u0438\u0442\u0440\u0438\u0439"),
     "\u0414\u043c\u0438\u0442\u0440\u0438\u0439", true},
    {"non_ascii_profile_path",
#if defined(_WIN32)
     NATIVE("C:\\Users\\\u0414\u043c\u0438\u0442\u0440\u0438\u0439\\\u00e9t\u00e9\\session.json"),
     "C:\\Users\\\u0414\u043c\u0438\u0442\u0440\u0438\u0439\\\u00e9t\u00e9\\session.json",
#else
     NATIVE("/home/\u0414\u043c\u0438\u0442\u0440\u0438\u0439/\u00e9t\u00e9/session.json"),
     "/home/\u0414\u043c\u0438\u0442\u0440\u0438\u0439/\u00e9t\u00e9/session.json",
#endif
     true},
    {"outside_the_basic_plane", NATIVE("\U0001F600"), "\U0001F600", true},
    {"longer_than_a_first_read", NativeText(5000, 'x'), std::string(5000, 'x'), true},
#if defined(_WIN32)
    // Only an unpaired surrogate makes UTF-16 invalid.
    {"unpaired_high_surrogate", NativeText{L'a', wchar_t(0xD800)}, std::nullopt, true},
    {"unpaired_low_surrogate", NativeText{wchar_t(0xDC00), L'b'}, std::nullopt, true},
    {"surrogates_in_the_wrong_order", NativeText{wchar_t(0xDE00), wchar_t(0xD83D)}, std::nullopt,
     true},
    {"longest_value_the_system_keeps", NativeText(32766, L'y'), std::string(32766, 'y'), true},
#else
    {"invalid_byte", NATIVE("a\xff"), std::nullopt, true},
    {"encoded_surrogate", NATIVE("\xed\xa0\x80"), std::nullopt, true},
    {"cut_short", NATIVE("\xe2\x82"), std::nullopt, true},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, EnvText, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace hushmark::platform
