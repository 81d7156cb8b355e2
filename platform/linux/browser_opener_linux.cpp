#include "platform/browser_opener.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "platform/environment.hpp"

extern char** environ;

namespace hushmark::platform {

namespace {

std::string error_text(int code) {
  return std::generic_category().message(code);
}

// The browser is not waited for, but its exit status must still be collected, or it stays
// behind as a zombie for the rest of OBS's run.
void reap_later(pid_t child) {
  try {
    std::thread([child] {
      while (waitpid(child, nullptr, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: collect it now if it has already ended (a launcher such as
    // xdg-open usually hands over and exits at once); otherwise it stays until OBS exits.
    waitpid(child, nullptr, WNOHANG);
  }
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ok_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ok_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The browser gets none of OBS's own descriptors (sockets, files) beyond the standard
  // three, no blocked signals, and the default action for the signals a host commonly
  // ignores, which an ignored disposition would otherwise carry across exec.
  int prepare() {
    if (!actions_ok_ || !attributes_ok_) return ENOMEM;
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3); rc != 0) return rc;
#endif
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    if (int rc = posix_spawnattr_setsigmask(&attributes_, &none); rc != 0) return rc;
    if (int rc = posix_spawnattr_setsigdefault(&attributes_, &defaults); rc != 0) return rc;
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* actions() const {
    return &actions_;
  }
  const posix_spawnattr_t* attributes() const {
    return &attributes_;
  }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_ok_ = false;
  bool attributes_ok_ = false;
};

// Starts `command` (searched on PATH when it holds no '/') with `url` as its one argument.
std::expected<void, std::string> start(std::string command, std::string url) {
  if (command.find('\0') != std::string::npos || url.find('\0') != std::string::npos) {
    return std::unexpected(std::string("the command or the link holds a NUL character"));
  }
  SpawnSetup setup;
  if (int rc = setup.prepare(); rc != 0) {
    return std::unexpected(fmt::format("{}: {}", command, error_text(rc)));
  }
  char* argv[] = {command.data(), url.data(), nullptr};
  pid_t child = 0;
  // The start is reported back, a command that cannot be executed included.
  const int rc =
      posix_spawnp(&child, command.c_str(), setup.actions(), setup.attributes(), argv, environ);
  if (rc != 0) return std::unexpected(fmt::format("{}: {}", command, error_text(rc)));
  reap_later(child);
  return {};
}

}  // namespace

std::expected<void, std::string> open_in_browser(std::string_view url) {
  if (auto browser = env_text("BROWSER")) {
    if (browser->empty()) return std::unexpected(std::string("BROWSER is set but empty"));
    return start(std::move(*browser), std::string(url));
  }
  return start("xdg-open", std::string(url));
}

}  // namespace hushmark::platform
