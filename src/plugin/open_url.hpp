#pragma once
// Opening a web page from the module: the sign-in link (on a network thread) and the
// properties' link buttons (on OBS's UI thread).

#include <string>

namespace hushmark::obs {

// Opens `url` in the browser; when it cannot, logs "could not open the browser: {error}" and
// nothing else happens.
void open_url(const std::string& url);

// The service client's URL opener: a plain function, so it holds no state.
void open_browser_callback(const std::string& url);

}  // namespace hushmark::obs
