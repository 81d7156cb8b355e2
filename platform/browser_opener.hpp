#pragma once
// Opens a web page in the user's browser without waiting for the browser.
//
// When BROWSER is set to valid Unicode it names the command to run, with the link as its only
// argument: started directly, never through a shell, so the link arrives exactly as given
// (a sign-in link carries its code unescaped). Otherwise the system's handler for web links
// opens it: xdg-open on Linux, the shell's association on Windows.

#include <expected>
#include <string>
#include <string_view>

namespace hushmark::platform {

// Fails with a description when the browser could not be started (the command does not
// exist or cannot run, BROWSER is empty, the system has no handler). Success says only that
// the browser was started, not that it showed the page.
std::expected<void, std::string> open_in_browser(std::string_view url);

}  // namespace hushmark::platform
