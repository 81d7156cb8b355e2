// This machine's side of the device id: the platform's machine id and host name.

#include "client/auth/device_id.hpp"
#include "platform/host_name.hpp"
#include "platform/machine_id.hpp"
#include "platform/platform_names.hpp"

namespace hushmark::client {

DeviceDescription describe_this_device() {
  return DeviceDescription{platform::machine_guid(), platform::host_name().value_or(std::string()),
                           std::string(platform::kOsName), std::string(platform::kArchName),
                           user_name_from_env()};
}

std::string make_device_id() {
  return device_id_from(describe_this_device());
}

}  // namespace hushmark::client
