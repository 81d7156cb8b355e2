/*
 * Reads variables with getenv and hands out a value only after checking its UTF-8.
 */
#include "platform/environment.hpp"

#include "platform/text.hpp"

#include <cstdlib>

namespace hushmark::platform {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied at once, because a later change to the environment may invalidate the pointer.
  std::string text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

bool env_present(const char* name) {
  return std::getenv(name) != nullptr;
}

}  // namespace hushmark::platform
