#include "platform/browser_opener.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h.
#include <objbase.h>
#include <shellapi.h>

#include <fmt/format.h>

#include "platform/environment.hpp"
#include "platform/win32/command_line.hpp"
#include "platform/win32/wide_text.hpp"

namespace hushmark::platform {

namespace {

// Starts the command BROWSER names with the link as its one argument, without waiting for it.
std::expected<void, std::string> run_browser_command(const std::string& browser,
                                                     std::wstring_view url) {
  if (browser.empty()) return std::unexpected(std::string("BROWSER is set but empty"));
  const std::wstring program = utf8_to_utf16(browser);
  // The command interpreter would read the link's '&', '|' or '%' as its own syntax.
  if (is_batch_file(program)) {
    return std::unexpected(fmt::format("{}: a batch file cannot be given a link safely", browser));
  }
  auto command_line = command_line_with_argument(program, url);
  if (!command_line) return std::unexpected(fmt::format("{}: {}", browser, command_line.error()));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // No application name: the system finds the program as a command line would (".exe"
  // added, the usual folders and PATH searched). No handles are inherited.
  if (!CreateProcessW(nullptr, command_line->data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return std::unexpected(fmt::format("{}: {}", browser, system_error_text(GetLastError())));
  }
  // Closing the handles leaves nothing behind; the browser runs on by itself.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

std::string shell_error_text(INT_PTR code) {
  switch (code) {
    case 0:
      return "the system is out of memory or resources";
    case SE_ERR_NOASSOC:
      return "no application is associated with web links";
    case SE_ERR_ASSOCINCOMPLETE:
      return "the association for web links is incomplete";
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return "the browser did not answer the request to open the link";
    case SE_ERR_DLLNOTFOUND:
      return "a library the browser needs was not found";
    case SE_ERR_SHARE:
      return "a sharing violation occurred";
    default:
      // The remaining values are system error codes.
      return system_error_text(static_cast<unsigned long>(code));
  }
}

// Shell extensions that handle the link may be COM objects; the calling thread (a network
// thread, or OBS's UI thread with its own apartment) gets one for the call if it has none.
class ComForThisCall {
 public:
  ComForThisCall()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComForThisCall() {
    // S_FALSE (already initialised the same way) is counted too and must be balanced.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComForThisCall(const ComForThisCall&) = delete;
  ComForThisCall& operator=(const ComForThisCall&) = delete;

 private:
  HRESULT result_;
};

std::expected<void, std::string> open_with_shell(const std::wstring& url) {
  const ComForThisCall com;
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  const auto code = reinterpret_cast<INT_PTR>(result);
  if (code <= 32) return std::unexpected(shell_error_text(code));
  return {};
}

}  // namespace

std::expected<void, std::string> open_in_browser(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string("the link holds a NUL character"));
  }
  const std::wstring wide_url = utf8_to_utf16(url);
  if (auto browser = env_text("BROWSER")) return run_browser_command(*browser, wide_url);
  return open_with_shell(wide_url);
}

}  // namespace hushmark::platform
