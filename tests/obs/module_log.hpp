#pragma once
// The module's lines in the OBS log, as OBS receives them: "[Hushmark] " and the message.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace hushmark::testing {

std::string hushmark_line(std::string_view message);

struct ObsLogLine;
// A session's "session {n} live: tier ..." line.
bool is_live_line(const ObsLogLine& line);
// How many such lines OBS has logged.
std::size_t live_line_count();

// Waits until OBS has logged exactly that line at that level; when it never comes, what the
// module did log goes to stderr, for the failure's report.
bool wait_for_log(int level, std::string_view text,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

// How many times OBS has logged exactly that line at that level.
std::size_t log_count(int level, std::string_view text);

}  // namespace hushmark::testing
