#include "platform/environment.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform/win32/wide_text.hpp"

namespace hushmark::platform {

namespace {

// The variable's value as the system keeps it (UTF-16), or nullopt when it is not set. The
// narrow C run-time copy of the environment is in the ANSI code page, which cannot hold most
// user or folder names, so it is never consulted.
std::optional<std::wstring> read_wide(const char* name) {
  const std::wstring wide_name = utf8_to_utf16(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // A successful read of an empty value also returns 0; only the error code tells it apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Not set, or not readable at all: either way there is no value to use.
      if (GetLastError() != ERROR_SUCCESS) return std::nullopt;
      return std::wstring();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    // Too small: `length` is the size needed with the terminating NUL. Another thread may
    // lengthen the value before the next call, hence the loop.
    value.assign(length, L'\0');
  }
}

}  // namespace

std::optional<std::string> env_text(const char* name) {
  auto value = read_wide(name);
  if (!value) return std::nullopt;
  return utf16_to_utf8_strict(*value);
}

bool env_present(const char* name) {
  return read_wide(name).has_value();
}

}  // namespace hushmark::platform
