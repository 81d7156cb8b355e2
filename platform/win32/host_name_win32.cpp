/*
 * Asks Windows for the physical DNS host name in two calls, first for the size and then for the
 * text.
 */
#include "platform/host_name.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.hpp"

namespace hushmark::platform {

std::expected<std::string, std::string> host_name() {
  DWORD size = 0;
  // This call is meant to fail; it sets size, terminator included.
  GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
  if (size == 0) return std::unexpected(system_error_text(GetLastError()));
  std::vector<wchar_t> buffer(size + 1, L'\0');
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buffer.data(), &length)) {
    return std::unexpected(system_error_text(GetLastError()));
  }
  // On success length leaves out the terminator: "pc" needs 3 units and yields 2.
  return utf16_to_utf8(std::wstring_view(buffer.data(), length));
}

}  // namespace hushmark::platform
