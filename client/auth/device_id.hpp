#pragma once
// The device id: a 16-digit lower-case hexadecimal FNV-1a fingerprint of the machine and user.

#include <string>

namespace hushmark::client {

struct DeviceDescription {
  std::string machine_guid;  // empty when it cannot be read
  std::string host_name;
  std::string os;
  std::string arch;
  std::string user;
};

// The five parts in order with one NUL byte between each two.
std::string device_hash_input(const DeviceDescription& description);
std::string device_id_from(const DeviceDescription& description);

// USER when set and valid UTF-8, else USERNAME likewise, else empty; a variable set to an
// empty value ends the search with an empty name.
std::string user_name_from_env();

// This machine's description (machine id, host name, this build's platform names, the user)
// and its device id.
DeviceDescription describe_this_device();
std::string make_device_id();

}  // namespace hushmark::client
