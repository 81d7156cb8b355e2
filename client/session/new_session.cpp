#include "client/session/new_session.hpp"

#include <atomic>
#include <cstdint>

#include "client/auth/service_client.hpp"

namespace hushmark::client {

namespace {
std::atomic<std::uint64_t> next_session_number{1};
}  // namespace

std::pair<Session, SessionHandle> new_session(SharedPluginShared shared, SessionChannels channels,
                                              const SessionConfig& config,
                                              std::shared_ptr<SourceHost> host,
                                              SessionTimings timings) {
  ReplayQueue replay(delay_in_samples(config.delay));
  TelemetryState telemetry = TelemetryState::from_config(config, channels.rate);

  auto [settings, settings_rx] = LatestValue<SessionConfig>::create(config);
  auto status = std::make_shared<StatusCell>(timings.clock);
  WakeSignal wake;
  auto quota_recheck = std::make_shared<std::atomic<bool>>(false);
  CancellationToken cancel;

  const std::uint64_t number = next_session_number.fetch_add(1, std::memory_order_relaxed);
  auto account_rx = shared->service_client->subscribe();

  Session session{.channels = std::move(channels),
                  .replay = std::move(replay),
                  .halt = std::nullopt,
                  .last_quota_check = std::nullopt,
                  .last_auth_expired = std::nullopt,
                  .access_token = {},
                  .telemetry = telemetry,
                  .shared = std::move(shared),
                  .host = std::move(host),
                  .settings_rx = std::move(settings_rx),
                  .account_rx = std::move(account_rx),
                  .status = status,
                  .wake = wake,
                  .quota_recheck = quota_recheck,
                  .cancel = cancel,
                  .number = number,
                  .attempts = 0,
                  .timings = std::move(timings)};
  SessionHandle handle(std::move(settings), std::move(status), std::move(wake),
                       std::move(quota_recheck), std::move(cancel));
  return {std::move(session), std::move(handle)};
}

}  // namespace hushmark::client
