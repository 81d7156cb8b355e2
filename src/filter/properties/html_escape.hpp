#pragma once
// Values inserted into the properties' rich texts (links, e-mail, names) must not become markup.

#include <string>
#include <string_view>

namespace hushmark::obs {

// The text with & < > " ' replaced by &amp; &lt; &gt; &quot; &#39; (the ampersand first, so an
// inserted entity is never escaped again).
std::string html_escape(std::string_view text);

}  // namespace hushmark::obs
