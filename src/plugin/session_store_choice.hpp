#pragma once
// Where the process keeps the signed-in session: a file when HUSHMARK_SESSION_FILE is present,
// else the system's credential store, else only memory.

#include <memory>
#include <string_view>

#include "client/auth/session_store.hpp"

namespace hushmark::obs {

// HUSHMARK_SESSION_FILE present, whatever its value (an empty one too): the file store over
// its value. Otherwise the credential store's entry for `api_url`; when there is no usable
// credential store, logs "no system credential store, sign-in lasts until OBS closes: {error}"
// and gives an empty memory store.
std::shared_ptr<client::SessionStore> choose_session_store(std::string_view api_url);

}  // namespace hushmark::obs
