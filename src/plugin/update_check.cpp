#include "src/plugin/update_check.hpp"

#include <string>
#include <utility>
#include <variant>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "client/core/log.hpp"
#include "client/core/sleep.hpp"
#include "src/plugin/plugin_log_target.hpp"
#include "src/plugin/update_verdict.hpp"
#include "version/module_version.hpp"

namespace hushmark::obs {

namespace {

using namespace asio::experimental::awaitable_operators;

asio::awaitable<void> run_update_check(std::shared_ptr<client::Api> api, std::string feed_url,
                                       std::shared_ptr<UpdateSlot> slot,
                                       UpdateCheckOptions options) {
  const client::CancellationToken& cancel = options.cancel;

  auto waited = co_await (client::sleep_for(options.first_wait) || cancel.wait());
  if (waited.index() != 0 || cancel.is_cancelled()) co_return;

  auto answered = co_await (api->latest_release(std::move(feed_url)) || cancel.wait());
  // A cancellation that comes while the answer is being handed over still wins: nothing is
  // logged or kept once the owner has asked the check to end.
  if (answered.index() != 0 || cancel.is_cancelled()) co_return;
  auto& release = std::get<0>(answered);
  if (!release) {
    log_warn(kPluginLogTarget, "update check failed: {}", release.error());
    co_return;
  }

  if (judge_published_version(release->version, kModuleVersion) != UpdateVerdict::Newer) co_return;
  // Kept before it is announced: whoever reads the line finds the release in the slot.
  const std::string version = release->version;
  slot->store(std::move(*release));
  log_info(kPluginLogTarget, "version {} is available", version);
}

}  // namespace

asio::awaitable<void> check_for_update(std::shared_ptr<client::Api> api, std::string feed_url,
                                       std::shared_ptr<UpdateSlot> slot,
                                       UpdateCheckOptions options) {
  // Each race's losing wait is cancelled from the thread where the winner finished; on a
  // strand that cannot meet the loser's set-up on another worker thread.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  co_await asio::co_spawn(
      strand,
      run_update_check(std::move(api), std::move(feed_url), std::move(slot), std::move(options)),
      asio::use_awaitable);
}

}  // namespace hushmark::obs
