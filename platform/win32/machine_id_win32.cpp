/*
 * Reads the machine's GUID from the registry once per process and keeps it as trimmed UTF-8, or as
 * an empty text after a failure.
 */
#include "platform/machine_id.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string_view>

#include "platform/text.hpp"
#include "platform/win32/wide_text.hpp"

// Older SDK headers hide the 64-bit-view flag of RegGetValueW behind a version check.
#ifndef RRF_SUBKEY_WOW6464KEY
#define RRF_SUBKEY_WOW6464KEY 0x00010000
#endif

namespace hushmark::platform {

namespace {

std::string read_machine_guid() {
  wchar_t buffer[128] = {};  // 256 bytes
  DWORD size = sizeof buffer;
  const LSTATUS status =
      RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                   RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buffer, &size);
  if (status != ERROR_SUCCESS) return {};
  // The size comes back in bytes with the terminator: 36 characters give 74 bytes, so 37 units,
  // cut to 36 at the NUL.
  std::wstring_view text(buffer, size / sizeof(wchar_t));
  if (const auto nul = text.find(L'\0'); nul != std::wstring_view::npos) text = text.substr(0, nul);
  // The copy is made while the converted temporary that the view points into still lives.
  return std::string(trim_unicode_white_space(utf16_to_utf8(text)));
}

}  // namespace

const std::string& machine_guid() {
  static const std::string kGuid = read_machine_guid();
  return kGuid;
}

}  // namespace hushmark::platform
