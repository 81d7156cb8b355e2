#pragma once
// A stand-in browser for the tests of opening links (Linux): a shell script in a fresh folder
// that writes the arguments it was started with, each ended by a NUL byte, to a file next to
// it, and, when asked, whether a given descriptor of the starting process reached it. It can
// take any name, so that it also stands in for xdg-open found on PATH. Header-only, so the
// platform tests use it without the rest of the test support.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace hushmark::testing {

class BrowserRecorder {
 public:
  // `watched_fd`: a descriptor number whose presence in the started command is recorded.
  explicit BrowserRecorder(std::string name = "record-browser",
                           std::optional<int> watched_fd = std::nullopt) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "hushmark-browser-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    command_ = (dir_ / name).string();
    const std::string out = (dir_ / "arguments").string();
    std::string script = "#!/bin/sh\n";
    if (watched_fd) {
      const std::string fd = std::to_string(*watched_fd);
      script += "if [ -e /proc/$$/fd/" + fd + " ]; then s=inherited; else s=closed; fi\n";
      script += "printf %s \"$s\" > '" + (dir_ / "fd").string() + "'\n";
    }
    script += "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + out + ".tmp'\n";
    script += "mv '" + out + ".tmp' '" + out + "'\n";
    std::ofstream(command_, std::ios::binary) << script;
    ::chmod(command_.c_str(), 0755);
  }
  ~BrowserRecorder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  BrowserRecorder(const BrowserRecorder&) = delete;
  BrowserRecorder& operator=(const BrowserRecorder&) = delete;

  const std::string& command() const { return command_; }
  std::string folder() const { return dir_.string(); }

  // The arguments of the start, once the script has written them; none if it has not within
  // `limit` (the script runs as a process of its own, so there is nothing to wait on but the
  // file).
  std::optional<std::vector<std::string>> wait_for_arguments(
      std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    auto text = wait_for_file(dir_ / "arguments", limit);
    if (!text) return std::nullopt;
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text->size(); ++i) {
      if ((*text)[i] != '\0') continue;
      arguments.push_back(text->substr(start, i - start));
      start = i + 1;
    }
    return arguments;
  }
  // "inherited" or "closed" for the watched descriptor.
  std::optional<std::string> wait_for_fd_state(
      std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return wait_for_file(dir_ / "fd", limit);
  }
  bool started() const { return std::filesystem::exists(dir_ / "arguments"); }

 private:
  static std::optional<std::string> wait_for_file(const std::filesystem::path& path,
                                                  std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (std::filesystem::exists(path)) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::filesystem::path dir_;
  std::string command_;
};

// Children of this process that have ended but were never waited for.
inline std::vector<int> zombie_children() {
  std::vector<int> zombies;
  const pid_t self = ::getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ends between the listing and the read fails the read (ESRCH), which
    // libstdc++ reports by throwing: it is no zombie of ours either way.
    std::string stat;
    try {
      std::ifstream in(entry.path() / "stat");
      stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    } catch (const std::exception&) {
      continue;
    }
    // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    if (state == 'Z' && parent == self) zombies.push_back(std::stoi(name));
  }
  return zombies;
}

}  // namespace hushmark::testing
