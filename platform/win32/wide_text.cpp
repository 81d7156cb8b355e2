/*
 * Converts between UTF-8 and UTF-16 and words system error codes. Each conversion calls the system
 * twice, first to size the output and then to fill it.
 */
#include "platform/win32/wide_text.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fmt/format.h>

namespace hushmark::platform {

namespace {

std::optional<std::string> convert(std::wstring_view text, DWORD flags) {
  // The system call rejects a zero length, so an empty text is answered here and stays distinct
  // from a failure.
  if (text.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  // With WC_ERR_INVALID_CHARS an unpaired surrogate ends here, which is how the strict form gets
  // its nullopt.
  if (size <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

}  // namespace

std::string utf16_to_utf8(std::wstring_view text) {
  // Without WC_ERR_INVALID_CHARS an unpaired surrogate is written as U+FFFD.
  return convert(text, 0).value_or(std::string());
}

std::optional<std::string> utf16_to_utf8_strict(std::wstring_view text) {
  return convert(text, WC_ERR_INVALID_CHARS);
}

// With no flags, ill-formed bytes become U+FFFD instead of failing the conversion.
std::wstring utf8_to_utf16(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string system_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    text = utf16_to_utf8(std::wstring_view(buffer, length));
    // System messages usually end in a line break, which would split the formatted text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "unknown error";
  return fmt::format("{} (os error {})", text, code);
}

}  // namespace hushmark::platform
