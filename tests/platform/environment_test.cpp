#include "platform/environment.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#else
#include <cstdlib>
#endif

namespace hushmark::platform {
namespace {

#if defined(_WIN32)
// Windows keeps the environment in UTF-16; a value may hold any 16-bit units.
using NativeText = std::wstring;
#define NATIVE(text) L##text
#else
// Linux keeps bytes; a value may hold any bytes but NUL.
using NativeText = std::string;
#define NATIVE(text) text
#endif

// Sets (or, with nullopt, removes) a variable for the life of the object the way the system's
// own interfaces do, and puts back what was there before.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<NativeText>& value) : name_(name) {
#if defined(_WIN32)
    wide_name_.assign(name_.begin(), name_.end());  // the names here are ASCII
    std::wstring buffer(32768, L'\0');
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name_.c_str(), buffer.data(), 32768);
    if (length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
      buffer.resize(length);
      previous_ = buffer;
    }
#else
    if (const char* old = std::getenv(name)) previous_ = std::string(old);
#endif
    apply(value);
  }
  ~ScopedVariable() {
    apply(previous_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void apply(const std::optional<NativeText>& value) {
#if defined(_WIN32)
    // The C run time's setter updates its own (ANSI and wide) copies as well as the process
    // environment, as a variable inherited at start would be; it cannot hold an empty value,
    // which only the system's setter makes.
    if (value && !value->empty()) {
      ASSERT_EQ(_wputenv_s(wide_name_.c_str(), value->c_str()), 0);
    } else {
      _wputenv_s(wide_name_.c_str(), L"");
      ASSERT_TRUE(SetEnvironmentVariableW(wide_name_.c_str(), value ? L"" : nullptr) ||
                  GetLastError() == ERROR_ENVVAR_NOT_FOUND);
    }
#else
    if (value) {
      ASSERT_EQ(::setenv(name_.c_str(), value->c_str(), 1), 0);
    } else {
      ASSERT_EQ(::unsetenv(name_.c_str()), 0);
    }
#endif
  }

  std::string name_;
#if defined(_WIN32)
  std::wstring wide_name_;
#endif
  std::optional<NativeText> previous_;
};

struct EnvCase {
  const char* name;
  std::optional<NativeText> value;  // nullopt: not set
  std::optional<std::string> text;  // what env_text gives
  bool present;
};

void PrintTo(const EnvCase& c, std::ostream* out) {
  *out << c.name;
}

class EnvText : public ::testing::TestWithParam<EnvCase> {};

constexpr const char* kVariable = "HUSHMARK_ENVIRONMENT_TEST";

TEST_P(EnvText, ReadsTheValueOnlyWhenItIsValidUnicode) {
  const EnvCase& c = GetParam();
  ScopedVariable variable(kVariable, c.value);
  EXPECT_EQ(env_text(kVariable), c.text);
  EXPECT_EQ(env_present(kVariable), c.present);
}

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
