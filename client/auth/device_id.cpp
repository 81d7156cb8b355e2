/*
 * Joins the parts of a machine description into one byte string and hashes it to a fixed-width id,
 * so equal descriptions give equal ids.
 */
#include "client/auth/device_id.hpp"

#include <fmt/format.h>

#include "client/auth/fnv1a.hpp"
#include "platform/environment.hpp"

namespace hushmark::client {

std::string device_hash_input(const DeviceDescription& d) {
  std::string input;
  input.reserve(d.machine_guid.size() + d.host_name.size() + d.os.size() + d.arch.size() +
                d.user.size() + 4);
  input += d.machine_guid;
  // Without the separators, "ab" then "c" and "a" then "bc" would hash alike.
  input += '\0';
  input += d.host_name;
  input += '\0';
  input += d.os;
  input += '\0';
  input += d.arch;
  input += '\0';
  input += d.user;
  return input;
}

std::string device_id_from(const DeviceDescription& description) {
  // Zero padding keeps the width: a hash of 0x1f still gives 16 digits, 14 of them zeros.
  return fmt::format("{:016x}", fnv1a_64(device_hash_input(description)));
}

std::string user_name_from_env() {
  if (auto user = platform::env_text("USER")) return *user;
  if (auto user = platform::env_text("USERNAME")) return *user;
  return {};
}

}  // namespace hushmark::client
