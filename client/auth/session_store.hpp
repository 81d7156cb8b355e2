#pragma once
// Where the signed-in session is kept between runs. Every operation blocks (file system,
// credential store): call them on the run time's pool for blocking work, never on an OBS
// thread. Stores never log; failures come back as values.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "client/auth/stored_session.hpp"

namespace hushmark::client {

// A failure of a store, carrying the failing layer's description.
struct StoreError {
  std::string text;

  bool operator==(const StoreError&) const = default;
};

// "credential store: {text}", for every store.
inline std::string to_string(const StoreError& error) {
  return "credential store: " + error.text;
}

class SessionStore {
 public:
  virtual ~SessionStore() = default;

  // The saved session, nullopt when nothing is saved.
  virtual std::expected<std::optional<StoredSession>, StoreError> load() = 0;
  // Replaces whatever was saved.
  virtual std::expected<void, StoreError> save(const StoredSession& session) = 0;
  // Nothing saved counts as success.
  virtual std::expected<void, StoreError> clear() = 0;
};

}  // namespace hushmark::client

template <>
struct fmt::formatter<hushmark::client::StoreError> : fmt::formatter<std::string_view> {
  auto format(const hushmark::client::StoreError& error, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(hushmark::client::to_string(error), ctx);
  }
};
