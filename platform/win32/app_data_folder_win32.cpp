#include "platform/app_data_folder.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include "platform/win32/wide_text.hpp"

namespace hushmark::platform {

namespace {

struct TaskMemFree {
  void operator()(wchar_t* buffer) const { CoTaskMemFree(buffer); }
};

}  // namespace

std::expected<std::filesystem::path, std::string> app_data_folder() {
  PWSTR raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
  // The buffer is the caller's to free whether the call succeeded or not.
  const std::unique_ptr<wchar_t, TaskMemFree> folder(raw);
  if (FAILED(result) || folder == nullptr) {
    return std::unexpected(system_error_text(static_cast<unsigned long>(result)));
  }
  return std::filesystem::path(folder.get());
}

}  // namespace hushmark::platform
