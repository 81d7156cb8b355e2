#pragma once
// What every session of the process shares: built once by the plug-in context, never changed.

#include <memory>
#include <string>

namespace hushmark::client {

class ServiceClient;
class LiveSessionSlot;

struct PluginShared {
  std::string ws_url;
  std::string device_id;
  std::string version;      // the module's, at most 32 characters
  std::string obs_version;  // at most 32 characters
  std::shared_ptr<ServiceClient> service_client;
  std::shared_ptr<LiveSessionSlot> live_slot;
};

using SharedPluginShared = std::shared_ptr<const PluginShared>;

}  // namespace hushmark::client
