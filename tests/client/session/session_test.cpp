// A new session and its handle: the initial record, settings changes that do and do not wake
// the session, waking it, asking for a quota check, releasing the handle, and publishing a
// status through set_status.

#include <algorithm>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "client/session/set_status.hpp"
#include "tests/client/session/session_fixture.hpp"
#include "tests/support/capture_log.hpp"

namespace hushmark::client::test {
namespace {

using Status = SessionStatus;

SessionConfig sample_config() {
  SessionConfig config;
  config.language = "en";
  config.preset = "all";
  config.custom_words = {"alpha", "beta"};
  config.allowed_words = {"gamma", "delta"};
  config.delay = 2500ms;
  config.video_delay_ms = 2500;
  config.always_active = true;
  config.mute_unchecked = false;
  config.has_video_source = true;
  return config;
}

TEST_F(SessionTest, ANewSessionStartsEmptyWithItsSettingsAndReadsConnecting) {
  const auto config = sample_config();
  auto [session, handle] = new_session(shared_, channels(44100), config, host_, timings());

  EXPECT_EQ(handle.status_snapshot(), Status{Status::Connecting{}});
  EXPECT_EQ(session.status->snapshot(), Status{Status::Connecting{}});
  EXPECT_TRUE(session.replay.chunks().empty());
  EXPECT_FALSE(session.replay.last_arrival());
  EXPECT_EQ(session.replay.limit(), 40000u);
  auto telemetry = TelemetryState::from_config(config, 44100);
  EXPECT_EQ(session.telemetry, telemetry);
  EXPECT_EQ(session.telemetry.video_sync_delay_ms, 2500u);
  EXPECT_FALSE(session.halt);
  EXPECT_FALSE(session.last_quota_check);
  EXPECT_FALSE(session.last_auth_expired);
  EXPECT_EQ(session.attempts, 0u);
  EXPECT_EQ(session.shared, shared_);
  EXPECT_EQ(session.host, host_);
  EXPECT_EQ(session.channels.rate, 44100u);
  EXPECT_EQ(session.timings.now(), clock_.now());
  // Both cells start having seen their current values.
  EXPECT_EQ(session.settings_rx.snapshot(), config);
  EXPECT_FALSE(session.settings_rx.has_changed());
  EXPECT_EQ(session.account_rx.snapshot(), client_->account_state());
  EXPECT_FALSE(session.account_rx.has_changed());
  EXPECT_FALSE(session.quota_recheck->load());
  EXPECT_FALSE(session.cancel.is_cancelled());
  // Building a session asks the host nothing and publishes nothing.
  EXPECT_EQ(host_->asked().refresh_properties, 0);
  EXPECT_EQ(host_->asked().parent_name, 0);
}

TEST_F(SessionTest, NumbersFollowOneAnotherAndAreUniqueAcrossThreads) {
  auto first = make_session();
  auto second = make_session();
  EXPECT_EQ(second.first.number, first.first.number + 1);

  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::vector<std::vector<std::uint64_t>> numbers(kThreads);
  std::vector<SessionChannels> made;
  for (int i = 0; i < kThreads * kEach; ++i) made.push_back(channels());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto [session, handle] = new_session(
            shared_, std::move(made[static_cast<std::size_t>(t * kEach + i)]), {}, host_);
        numbers[static_cast<std::size_t>(t)].push_back(session.number);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::uint64_t> all;
  for (const auto& list : numbers) all.insert(list.begin(), list.end());
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(*all.begin(), second.first.number + 1);
  EXPECT_EQ(*all.rbegin(), second.first.number + kThreads * kEach);
}

struct SettingsCase {
  const char* name;
  void (*edit)(SessionConfig&);
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsChange : public SessionTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsChange, OfAnyOneFieldNotifiesTheWaitingSession) {
  auto [session, handle] = make_session(sample_config());
  auto changed = sample_config();
  GetParam().edit(changed);

  // A session already waiting for a change.
  auto waiting = [](LatestValueReceiver<SessionConfig>* settings) -> asio::awaitable<bool> {
    auto got = co_await with_timeout(settings->changed(), 5s);
    co_return got&&* got;
  };
  auto woke = asio::co_spawn(strand(), waiting(&session.settings_rx), asio::use_future);
  EXPECT_TRUE(handle.update_settings(changed));
  ASSERT_EQ(woke.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(woke.get());
  EXPECT_EQ(session.settings_rx.snapshot(), changed);
}

INSTANTIATE_TEST_SUITE_P(
    EachField, SettingsChange,
    ::testing::Values(
        SettingsCase{"Language", [](SessionConfig& c) { c.language = "ru"; }},
        SettingsCase{"Preset", [](SessionConfig& c) { c.preset = "forbidden"; }},
        SettingsCase{"CustomWords", [](SessionConfig& c) { c.custom_words.pop_back(); }},
        SettingsCase{"CustomWordText", [](SessionConfig& c) { c.custom_words[0] = "Alpha"; }},
        SettingsCase{"AllowedWordsOrder",
                     [](SessionConfig& c) { std::swap(c.allowed_words[0], c.allowed_words[1]); }},
        SettingsCase{"Delay", [](SessionConfig& c) { c.delay += 1ns; }},
        SettingsCase{"VideoDelay", [](SessionConfig& c) { c.video_delay_ms = 3000; }},
        SettingsCase{"AlwaysActive", [](SessionConfig& c) { c.always_active = false; }},
        SettingsCase{"MuteUnchecked", [](SessionConfig& c) { c.mute_unchecked = true; }},
        SettingsCase{"HasVideoSource", [](SessionConfig& c) { c.has_video_source = false; }}),
    [](const ::testing::TestParamInfo<SettingsCase>& i) { return std::string(i.param.name); });

TEST_F(SessionTest, EqualSettingsAreStoredWithoutNotifying) {
  auto [session, handle] = make_session(sample_config());
  EXPECT_FALSE(handle.update_settings(sample_config()));
  EXPECT_FALSE(session.settings_rx.has_changed());
  // A change after it is still seen as one.
  auto changed = sample_config();
  changed.language = "ru";
  EXPECT_TRUE(handle.update_settings(changed));
  EXPECT_TRUE(session.settings_rx.has_changed());
  EXPECT_EQ(session.settings_rx.snapshot_and_mark_seen(), changed);
  // And back: a change again.
  EXPECT_TRUE(handle.update_settings(sample_config()));
  EXPECT_TRUE(session.settings_rx.has_changed());
}

TEST_F(SessionTest, AWakeUpGivenWhileTheSessionIsBusyEndsItsNextWait) {
  auto [session, handle] = make_session();
  handle.wake();
  handle.wake();  // kept once
  auto wait = [](WakeSignal wake) -> asio::awaitable<bool> {
    co_return co_await with_timeout(wake.wait(), 5s);
  };
  EXPECT_TRUE(run(wait(session.wake)));
  EXPECT_FALSE(session.wake.take_pending());
}

TEST_F(SessionTest, AQuotaRecheckSetsTheFlagThenWakes) {
  auto [session, handle] = make_session();
  handle.request_quota_recheck();
  EXPECT_TRUE(session.wake.take_pending());
  EXPECT_TRUE(session.quota_recheck->exchange(false));
}

TEST_F(SessionTest, ReleasingTheHandleCancelsTheSessionAndClosesItsSettings) {
  auto [session, handle] = make_session();
  auto cancelled = [](CancellationToken cancel) -> asio::awaitable<bool> {
    co_return co_await with_timeout(cancel.wait(), 5s);
  };
  auto settings_end = [](LatestValueReceiver<SessionConfig>* settings) -> asio::awaitable<bool> {
    auto got = co_await with_timeout(settings->changed(), 5s);
    co_return got && !*got;  // ended, and not by a change
  };
  auto waiting_cancel = asio::co_spawn(strand(), cancelled(session.cancel), asio::use_future);
  auto waiting_settings =
      asio::co_spawn(strand(), settings_end(&session.settings_rx), asio::use_future);
  set_status(session, Status{Status::Standby{}});
  {
    auto released = std::move(handle);
    EXPECT_EQ(released.status_snapshot(), Status{Status::Standby{}});
  }
  EXPECT_TRUE(waiting_cancel.get());
  EXPECT_TRUE(waiting_settings.get());
  EXPECT_TRUE(session.cancel.is_cancelled());
  EXPECT_TRUE(session.settings_rx.is_closed());
  // The session's own share of the status stays readable.
  EXPECT_EQ(session.status->snapshot(), Status{Status::Standby{}});
}

TEST_F(SessionTest, AssigningAnotherHandleReleasesTheFirstSession) {
  auto [first, first_handle] = make_session();
  auto [second, second_handle] = make_session();
  first_handle = std::move(second_handle);
  EXPECT_TRUE(first.cancel.is_cancelled());
  EXPECT_FALSE(second.cancel.is_cancelled());
  EXPECT_TRUE(first_handle.update_settings(sample_config()));
  EXPECT_TRUE(second.settings_rx.has_changed());
}

struct StatusStep {
  Status status;
  std::chrono::seconds after;         // the clock moves this much before it is set
  std::optional<std::string> logged;  // the line, when it is a change
};

class SetStatus : public SessionTest {
 protected:
  // Runs the steps; each logged line must come with exactly one rebuild of the properties.
  void expect_steps(Session& session, const std::vector<StatusStep>& steps) {
    testing::CaptureLog log;
    std::vector<std::string> expected;
    int refreshes = host_->asked().refresh_properties;
    for (const auto& step : steps) {
      clock_.advance(step.after);
      set_status(session, step.status);
      if (step.logged) {
        expected.push_back(*step.logged);
        ++refreshes;
      }
      EXPECT_EQ(host_->asked().refresh_properties, refreshes) << to_string(step.status);
    }
    EXPECT_EQ(log.messages(), expected);
    for (const auto& record : log.records()) {
      EXPECT_EQ(record.level, log::Level::Info);
      EXPECT_EQ(record.target, "client::session");
    }
  }
};

TEST_F(SetStatus, LogsAndRebuildsThePropertiesOnlyOnAChange) {
  auto [session, handle] = make_session();
  const auto n = std::to_string(session.number);
  expect_steps(
      session,
      {
          {Status{Status::Connecting{}}, 0s, std::nullopt},  // as it started
          {Status{Status::Retrying{Problem::ServerUnavailable}}, 1s,
           "session " + n + ": Retrying(ServerUnavailable)"},
          {Status{Status::Retrying{Problem::Offline}}, 1s, "session " + n + ": Retrying(Offline)"},
          {Status{Status::Retrying{Problem::Offline}}, 1s, std::nullopt},
          {Status{Status::Halted{HaltReason::DeviceLimit}}, 0s,
           "session " + n + ": Halted(DeviceLimit)"},
          {Status{Status::Busy{"Mic \"2\""}}, 0s,
           "session " + n + ": Busy { holder: \"Mic \\\"2\\\"\" }"},
          {Status{Status::Busy{"Mic \"2\""}}, 0s, std::nullopt},
          {Status{Status::Busy{"Desktop"}}, 0s, "session " + n + ": Busy { holder: \"Desktop\" }"},
          {Status{Status::SignedOut{}}, 0s, "session " + n + ": SignedOut"},
      });
  EXPECT_EQ(handle.status_snapshot(), Status{Status::SignedOut{}});
}

TEST_F(SetStatus, TheSameActivePlanKeepsItsCountDownFromTheFirstTime) {
  auto [session, handle] = make_session();
  const auto n = std::to_string(session.number);
  const Status active{Status::Active{Plan{"pro", 10s}}};
  expect_steps(
      session,
      {
          {active, 0s, "session " + n + ": Active(Plan { tier: \"pro\", remaining: 10s })"},
          // The same tier and time left: ignored, the count-down goes on from before.
          {active, 3s, std::nullopt},
          // Another time left is a change; the log shows it as of now.
          {Status{Status::Active{Plan{"pro", 9s}}}, 0s,
           "session " + n + ": Active(Plan { tier: \"pro\", remaining: 9s })"},
          {Status{Status::Active{Plan{"max", 9s}}}, 0s,
           "session " + n + ": Active(Plan { tier: \"max\", remaining: 9s })"},
      });
  clock_.advance(4s);
  EXPECT_EQ(handle.status_snapshot(), (Status{Status::Active{Plan{"max", 5s}}}));
}

TEST_F(SetStatus, TheCountDownOfAnIgnoredEqualPlanStartsFromTheFirstStore) {
  auto [session, handle] = make_session();
  set_status(session, Status{Status::Active{Plan{"pro", 10s}}});
  clock_.advance(3s);
  set_status(session, Status{Status::Active{Plan{"pro", 10s}}});
  clock_.advance(1s);
  EXPECT_EQ(handle.status_snapshot(), (Status{Status::Active{Plan{"pro", 6s}}}));
}

}  // namespace
}  // namespace hushmark::client::test
