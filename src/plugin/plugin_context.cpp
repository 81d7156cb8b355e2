#include "src/plugin/plugin_context.hpp"

#include <utility>

#include <obs.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "client/api/api.hpp"
#include "client/api/user_agent.hpp"
#include "client/auth/device_id.hpp"
#include "client/auth/endpoints.hpp"
#include "client/auth/service_client.hpp"
#include "client/core/log.hpp"
#include "client/session/live_slot.hpp"
#include "src/lib/locale.hpp"
#include "src/plugin/legacy_token_file.hpp"
#include "src/plugin/obs_version.hpp"
#include "src/plugin/open_url.hpp"
#include "src/plugin/plugin_log_target.hpp"
#include "src/plugin/session_store_choice.hpp"
#include "src/plugin/update_feed_url.hpp"
#include "version/module_version.hpp"

namespace hushmark::obs {

namespace {

constexpr unsigned kNetworkThreads = 2;
constexpr unsigned kBlockingThreads = 2;

}  // namespace

PluginContext init_plugin_context(const PluginContextOptions& options) {
  RuntimeSlot& slot = options.slot != nullptr ? *options.slot : process_runtime_slot();
  auto read_version = [&] {
    return obs_version_from(options.obs_version_string ? options.obs_version_string()
                                                       : obs_get_version_string());
  };

  auto runtime = options.make_runtime ? options.make_runtime()
                                      : client::Runtime::create(kNetworkThreads, kBlockingThreads);
  if (!runtime) {
    log_error(kPluginLogTarget, "network runtime failed to start: {}", runtime.error());
    return {};
  }

  client::Endpoints endpoints = client::Endpoints::from_env();
  const std::string user_agent = client::make_user_agent(read_version());

  auto api = client::Api::create(endpoints.api_url, user_agent);
  if (!api) {
    log_error(kPluginLogTarget, "HTTP client failed to start: {}", api.error());
    // The run time was never put in the slot; with its last share gone here, its threads stop.
    return {};
  }

  auto update_slot = std::make_shared<UpdateSlot>();
  // Cancelled when the module unloads, with the run time's shutdown.
  client::CancellationToken stopping;
  asio::co_spawn((*runtime)->executor(),
                 check_for_update(*api, update_feed_url(endpoints.site_url), update_slot,
                                  {.first_wait = options.update_first_wait, .cancel = stopping}),
                 asio::detached);

  auto store = choose_session_store(endpoints.api_url);

  auto service_client =
      client::ServiceClient::create(*api, endpoints, std::move(store), &open_browser_callback,
                                    (*runtime)->executor(), (*runtime)->blocking_executor());
  service_client->set_english_site(english_site.load());

  auto shared = std::make_shared<const client::PluginShared>(client::PluginShared{
      .ws_url = endpoints.ws_url,
      .device_id = client::make_device_id(),
      .version = version_text(kModuleVersion),
      .obs_version = read_version(),
      .service_client = std::move(service_client),
      .live_slot = client::LiveSessionSlot::create(),
  });

  RuntimeHandle handle(*runtime, stopping);
  slot.put(std::move(*runtime), std::move(stopping));

  remove_legacy_token_file();

  log_info(kPluginLogTarget, "started, service at {}", endpoints.site_url);
  return PluginContext{std::move(handle), std::move(shared), std::move(update_slot)};
}

PluginContext init_plugin_context() {
  return init_plugin_context(PluginContextOptions{});
}

}  // namespace hushmark::obs
