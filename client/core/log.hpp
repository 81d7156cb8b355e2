#pragma once
// The one logging facade of the whole module. Call sites name their target (the writing
// module, e.g. "client::auth"); the installed logger decides what reaches the host's log.
// Records are formatted only after the level and target have passed.

#include <atomic>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace hushmark::log {

enum class Level : int { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
  const char* file;
  unsigned line;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Record& record) = 0;
  virtual void flush() {}
};

// The process-wide logger; nullptr (the default) drops every record. The logger must outlive
// every thread that may still log.
void set_logger(Logger* logger) noexcept;
Logger* current_logger() noexcept;

// 0 lets nothing through; 1..5 pass records whose level number is not above it.
void set_max_level(int level) noexcept;
int max_level() noexcept;

// A format string that also remembers where it was written.
template <class... Args>
struct LocatedFormat {
  fmt::format_string<Args...> format;
  std::source_location location;

  template <class S>
  consteval LocatedFormat(const S& text,
                          std::source_location where = std::source_location::current())
      : format(text), location(where) {}
};

namespace detail {
bool passes(Level level, std::string_view target) noexcept;
void emit(Level level, std::string_view target, std::string_view message,
          const std::source_location& where) noexcept;
}  // namespace detail

template <class... Args>
void write(Level level, std::string_view target,
           LocatedFormat<std::type_identity_t<Args>...> format, Args&&... args) noexcept {
  if (!detail::passes(level, target)) return;
  try {
    auto text = fmt::format(format.format, std::forward<Args>(args)...);
    detail::emit(level, target, text, format.location);
  } catch (...) {
    // A log line is never worth a failure of the caller.
  }
}

}  // namespace hushmark::log

namespace hushmark {

template <class... Args>
void log_error(std::string_view target, log::LocatedFormat<std::type_identity_t<Args>...> format,
               Args&&... args) noexcept {
  log::write(log::Level::Error, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void log_warn(std::string_view target, log::LocatedFormat<std::type_identity_t<Args>...> format,
              Args&&... args) noexcept {
  log::write(log::Level::Warn, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void log_info(std::string_view target, log::LocatedFormat<std::type_identity_t<Args>...> format,
              Args&&... args) noexcept {
  log::write(log::Level::Info, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void log_debug(std::string_view target, log::LocatedFormat<std::type_identity_t<Args>...> format,
               Args&&... args) noexcept {
  log::write(log::Level::Debug, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void log_trace(std::string_view target, log::LocatedFormat<std::type_identity_t<Args>...> format,
               Args&&... args) noexcept {
  log::write(log::Level::Trace, target, format, std::forward<Args>(args)...);
}

}  // namespace hushmark
