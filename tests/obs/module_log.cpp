/*
 * Builds the module's log lines and looks for them in the log ObsHost collects: counting walks a
 * copy taken at the call, waiting is left to ObsHost.
 */
#include "tests/obs/module_log.hpp"

#include <cstdio>
#include <thread>

#include "tests/obs/obs_host.hpp"

namespace hushmark::testing {

std::string hushmark_line(std::string_view message) {
  return "[Hushmark] " + std::string(message);
}

bool wait_for_log(int level, std::string_view text, std::chrono::milliseconds limit) {
  const auto matches = [level, text](const ObsLogLine& line) {
    return line.level == level && line.text == text;
  };
  // Lines logged before the call match too, so waiting for a repeated line needs log_count
  // instead.
  if (ObsHost::get().wait_for_log(matches, limit)) return true;
  for (const auto& line : ObsHost::get().log_with_prefix("[Hushmark]"))
    std::fprintf(stderr, "  logged %d: %s\n", line.level, line.text.c_str());
  return false;
}

bool is_live_line(const ObsLogLine& line) {
  return line.text.starts_with("[Hushmark] session ") &&
         line.text.find(" live: tier ") != std::string::npos;
}

std::size_t live_line_count() {
  std::size_t n = 0;
  for (const auto& line : ObsHost::get().log()) n += is_live_line(line);
  return n;
}

std::size_t log_count(int level, std::string_view text) {
  std::size_t n = 0;
  // The whole condition is added as 0 or 1, so a line with the right text at another level adds
  // nothing.
  for (const auto& line : ObsHost::get().log()) n += line.level == level && line.text == text;
  return n;
}

}  // namespace hushmark::testing
