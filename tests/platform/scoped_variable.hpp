#pragma once
// Sets or removes one environment variable for the life of the object, through the system's own
// interfaces, and puts back what was there before. Values are the system's native text, so a
// test can also hand over what is not valid Unicode.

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

namespace hushmark::testing {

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

}  // namespace hushmark::testing
