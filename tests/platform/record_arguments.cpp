// A stand-in browser for the Windows tests: writes the arguments it was given, as the system
// splits its command line, to the file HUSHMARK_RECORD_FILE names, each as UTF-8 ended by a
// NUL byte. The file appears whole (written beside it, then renamed).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  const wchar_t* out = _wgetenv(L"HUSHMARK_RECORD_FILE");
  if (out == nullptr) return 2;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return 3;
  std::string bytes;
  for (int i = 1; i < count; ++i) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, text.data(), length, nullptr, nullptr);
    bytes += text;  // its terminating NUL included
  }
  LocalFree(arguments);
  const std::wstring partial = std::wstring(out) + L".tmp";
  FILE* file = _wfopen(partial.c_str(), L"wb");
  if (file == nullptr) return 4;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return MoveFileExW(partial.c_str(), out, MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
