#include "src/plugin/open_url.hpp"

#include "client/core/log.hpp"
#include "platform/browser_opener.hpp"
#include "src/plugin/plugin_log_target.hpp"

namespace hushmark::obs {

void open_url(const std::string& url) {
  auto opened = platform::open_in_browser(url);
  if (!opened) log_warn(kPluginLogTarget, "could not open the browser: {}", opened.error());
}

void open_browser_callback(const std::string& url) {
  open_url(url);
}

}  // namespace hushmark::obs
