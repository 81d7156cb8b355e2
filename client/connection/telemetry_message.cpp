#include "client/connection/telemetry_message.hpp"

#include <boost/json.hpp>

namespace hushmark::client {

std::string TelemetryMessage::to_json() const {
  boost::json::object o;
  o.emplace("type", "client_telemetry");
  o.emplace("unverified_mute_ms_delta", unverified_mute_ms_delta);
  o.emplace("audio_gaps_delta", audio_gaps_delta);
  o.emplace("video_sync_enabled", video_sync_enabled);
  o.emplace("video_sync_delay_ms", video_sync_delay_ms);
  return boost::json::serialize(o);
}

}  // namespace hushmark::client
