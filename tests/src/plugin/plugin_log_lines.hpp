#pragma once
// The captured log as lines "LEVEL target: message", for exact comparisons in the plug-in's
// tests.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tests/support/capture_log.hpp"

namespace hushmark::obs {

inline const char* level_name(log::Level level) {
  switch (level) {
    case log::Level::Error:
      return "ERROR";
    case log::Level::Warn:
      return "WARN";
    case log::Level::Info:
      return "INFO";
    case log::Level::Debug:
      return "DEBUG";
    case log::Level::Trace:
      return "TRACE";
  }
  return "?";
}

inline std::string plugin_line(log::Level level, std::string_view message) {
  return fmt::format("{} obs_hushmark::plugin: {}", level_name(level), message);
}

// Every record, whatever its target, or only those of one target.
inline std::vector<std::string> log_lines(const testing::CaptureLog& log,
                                          std::string_view only_target = {}) {
  std::vector<std::string> out;
  for (const auto& r : log.records()) {
    if (!only_target.empty() && r.target != only_target) continue;
    out.push_back(fmt::format("{} {}: {}", level_name(r.level), r.target, r.message));
  }
  return out;
}

}  // namespace hushmark::obs
