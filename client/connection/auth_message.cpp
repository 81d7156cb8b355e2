#include "client/connection/auth_message.hpp"

#include <boost/json.hpp>

namespace hushmark::client {

namespace {

boost::json::array text_array(const std::vector<std::string>& texts) {
  boost::json::array out;
  out.reserve(texts.size());
  for (const auto& text : texts) out.emplace_back(text);
  return out;
}

}  // namespace

AuthMessage AuthMessage::for_session(const SessionConfig& config, std::string token,
                                     std::string device_id, std::string plugin_version,
                                     std::string obs_version) {
  return AuthMessage{std::move(token),          config.language,        config.preset,
                     std::move(device_id),      config.custom_words,    config.allowed_words,
                     std::move(plugin_version), std::move(obs_version), config.has_video_source,
                     config.video_delay_ms};
}

std::string AuthMessage::to_json() const {
  // boost::json::object keeps the order of insertion, which is the order on the wire; its
  // serializer escapes strings exactly as the service reads them. No floating-point values
  // are written here, so its exponent form of doubles never shows.
  boost::json::object o;
  o.emplace("type", "auth");
  o.emplace("token", token);
  o.emplace("language", language);
  o.emplace("preset", preset);
  o.emplace("sample_rate", sample_rate);
  o.emplace("device_id", device_id);
  if (!custom_words.empty()) o.emplace("custom_words", text_array(custom_words));
  if (!custom_whitelist.empty()) o.emplace("custom_whitelist", text_array(custom_whitelist));
  if (!plugin_version.empty()) o.emplace("plugin_version", plugin_version);
  if (!obs_version.empty()) o.emplace("obs_version", obs_version);
  o.emplace("video_sync_enabled", video_sync_enabled);
  if (video_sync_enabled) o.emplace("video_sync_delay_ms", video_sync_delay_ms);
  return boost::json::serialize(o);
}

}  // namespace hushmark::client
