#pragma once
// The log target of a session's own lines, which all begin with "session {n}".

#include <string_view>

namespace hushmark::client {

inline constexpr std::string_view kSessionLogTarget = "client::session";

}  // namespace hushmark::client
