#pragma once
// Sets or removes environment variables for the life of the guard and puts the previous values
// back afterwards, so a test leaves the process environment as it found it.

#include <optional>
#include <string>
#include <vector>

namespace hushmark::testing {

class EnvGuard {
 public:
  EnvGuard() = default;
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  EnvGuard& set(const std::string& name, const std::string& value);
  EnvGuard& unset(const std::string& name);
  // Every proxy and certificate variable the HTTP client reads, removed.
  EnvGuard& clear_proxy_and_certificates();

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace hushmark::testing
