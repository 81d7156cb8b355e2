/*
 * Saves what a variable held before the guard first changes it, and writes the saved values back
 * in the destructor. The environment belongs to the whole process, so a change is visible to its
 * other threads too.
 */
#include "tests/support/env_guard.hpp"

#include <algorithm>
#include <cstdlib>

namespace hushmark::testing {

void EnvGuard::remember(const std::string& name) {
  // Only the first value counts: if A held 0 and is set to 1 and then 2, 0 is restored.
  if (std::any_of(saved_.begin(), saved_.end(), [&](const auto& s) { return s.first == name; }))
    return;
  const char* value = std::getenv(name.c_str());
  // nullopt marks a variable that was unset, as opposed to one set to an empty string.
  saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

EnvGuard& EnvGuard::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
  return *this;
}

EnvGuard& EnvGuard::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
  return *this;
}

EnvGuard& EnvGuard::clear_proxy_and_certificates() {
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                           "all_proxy", "NO_PROXY", "no_proxy", "SSL_CERT_FILE", "SSL_CERT_DIR"})
    unset(name);
  return *this;
}

EnvGuard::~EnvGuard() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

}  // namespace hushmark::testing
