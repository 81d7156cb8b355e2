#pragma once
// An older version of the module kept its tokens in a plain file, "hushmark/tokens.json" in the
// user's application-data folder. The saved session now lives elsewhere; the file is removed
// once, silently unless it was really there.

#include <filesystem>

namespace hushmark::obs {

// Deletes "{app_data}/hushmark/tokens.json". Only when that deletion succeeded: logs
// "removed the token file of an older version" and removes the "hushmark" folder if nothing
// else is in it. Every failure (no folder, no file, no access, a folder still in use) is
// silent and changes nothing more.
void remove_legacy_token_file(const std::filesystem::path& app_data);

// The same in the system's application-data folder; skipped when the system names none.
void remove_legacy_token_file();

}  // namespace hushmark::obs
