#pragma once
// A real tinyproxy on loopback for proxy tests. tinyproxy cannot take port 0, so a free port is
// found by binding 127.0.0.1:0 and closing it, and the start is retried when another process
// took the port in between. Its configuration and log live in a temporary folder; the process
// is ended by its PID when the object goes.

#include <sys/types.h>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace hushmark::testing {

class Tinyproxy {
 public:
  // A running proxy, or why it could not be started.
  static std::expected<std::unique_ptr<Tinyproxy>, std::string> start();
  ~Tinyproxy();
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  unsigned short port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:PORT"
  std::string log_text() const;
  // Waits until the log holds `needle` (the proxy writes its log as it goes).
  bool wait_for_log(const std::string& needle, std::chrono::milliseconds timeout) const;

 private:
  Tinyproxy() = default;
  TempDir dir_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

}  // namespace hushmark::testing
