#pragma once
// Whether a session may be live now, and if not, the status to show instead.

#include <chrono>
#include <optional>
#include <string>

#include "client/auth/account_state.hpp"
#include "client/core/latest_value.hpp"
#include "client/session/session_status.hpp"
#include "client/session/source_host.hpp"

namespace hushmark::client {

// None when the session may go live. Otherwise the first failed condition names the status:
// the account still loading gives Connecting, not signed in SignedOut; a disabled filter
// Disabled; a muted parent Standby, and so does a parent off the air unless `always_active`
// (the on-air question is then not asked); no audio since the session started (`last_arrival`
// none), or none for `no_audio_after` or longer before `now`, NoAudio. A `now` that reads
// earlier than `last_arrival` counts as recent. The host is asked only the questions that the
// earlier conditions leave open. Logs nothing.
std::optional<SessionStatus> check_readiness(
    const LatestValueReceiver<AccountState>& account, SourceHost& host, bool always_active,
    std::optional<std::chrono::steady_clock::time_point> last_arrival,
    std::chrono::steady_clock::time_point now, std::chrono::nanoseconds no_audio_after);

// A copy of the signed-in account's e-mail (which may be empty), or none when the account is
// in any other state.
std::optional<std::string> current_account_email(const LatestValueReceiver<AccountState>& account);

}  // namespace hushmark::client
