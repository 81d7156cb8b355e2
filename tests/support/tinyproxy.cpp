/*
 * Runs a real proxy as a child process and ties its life to one object. start() picks a port,
 * writes the configuration, spawns the child and polls until the port accepts a connection; only
 * then do the object's PID and port get set. The log readers work on the file the child writes in
 * the object's folder, and the destructor stops and reaps the child.
 */
#include "tests/support/tinyproxy.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <fstream>
#include <thread>

extern char** environ;

namespace hushmark::testing {

namespace {

// Returns 0 on failure, which start() counts as a used-up attempt. The port is free again once the
// socket closes, so another process can still take it.
unsigned short free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  unsigned short port = 0;
  // Binding to port 0 lets the kernel choose; getsockname then reads the choice back into addr.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool accepts_connections(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::expected<std::unique_ptr<Tinyproxy>, std::string> Tinyproxy::start() {
  std::unique_ptr<Tinyproxy> proxy(new Tinyproxy());
  const std::string conf = proxy->dir_.file("tinyproxy.conf");
  const std::string log = proxy->dir_.file("tinyproxy.log");
  for (int attempt = 0; attempt < 5; ++attempt) {
    unsigned short port = free_loopback_port();
    // The inner scope closes the stream, so the configuration is fully on disk before the child
    // reads it.
    if (port == 0) continue;
    {
      std::ofstream out(conf, std::ios::trunc);
      out << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\n"
          << "LogFile \"" << log << "\"\nLogLevel Connect\n";
    }
    // With -d tinyproxy stays in the foreground, so the spawned PID is the one to poll and signal.
    const char* argv[] = {"tinyproxy", "-d", "-c", conf.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc =
        posix_spawnp(&pid, "tinyproxy", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error code directly. A failed spawn ends the loop, since another
    // port would not help.
    if (rc != 0) return std::unexpected("tinyproxy could not be started");
    bool exited = false;
    // Up to 100 polls 20 ms apart give each attempt about 2 seconds.
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      // Checked before connecting, so a child that has already exited is not taken for running
      // when something else answers on the port.
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        break;
      }
      if (accepts_connections(port)) {
        proxy->pid_ = pid;
        proxy->port_ = port;
        return proxy;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  return std::unexpected("tinyproxy did not start listening: " + read_text_file(log).value_or(""));
}

Tinyproxy::~Tinyproxy() {
  // pid_ stays -1 unless start() succeeded, so a failed start signals nothing here.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // About one second (100 x 10 ms) to exit after SIGTERM, then SIGKILL. dir_ is destroyed after
    // this body, once the child is reaped.
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string Tinyproxy::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string Tinyproxy::log_text() const {
  return read_text_file(dir_.file("tinyproxy.log")).value_or("");
}

// Rereads the whole log each round, so text logged before the call matches too. Even a zero
// timeout gets one check.
bool Tinyproxy::wait_for_log(const std::string& needle, std::chrono::milliseconds timeout) const {
  auto until = std::chrono::steady_clock::now() + timeout;
  do {
    if (log_text().find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace hushmark::testing
