// The OBS logger, seen from the OBS log itself.

#include <array>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/log.hpp"
#include "src/lib/guard.hpp"
#include "src/lib/obs_logger.hpp"
#include "tests/obs/obs_host.hpp"

namespace hushmark::obs {
namespace {

using testing::ObsHost;

// Gives each test the same process-wide logger state: the logger installed, the maximum level at 3
// and the host's captured log empty. Logger and level outlive a single test, so every test here
// that raises or lowers the level relies on this fixture to undo it.
class ObsLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = &ObsHost::get();
    install_obs_logger();
    // The level is set explicitly because a repeated install leaves it alone: after a test that
    // lowered it to 2, installing again would still give 2.
    log::set_max_level(3);
    host_->clear_log();
  }
  void TearDown() override { log::set_max_level(3); }

  // Filtering on the prefix keeps lines that OBS itself writes out of the counts, so a test can
  // demand an exact number of lines.
  std::vector<testing::ObsLogLine> ours() const { return host_->log_with_prefix("[Hushmark]"); }

  ObsHost* host_ = nullptr;
};

TEST_F(ObsLoggerTest, LevelsMapToObsLevelsWithThePrefix) {
  log_error("obs_hushmark", "e {}", 1);
  log_warn("obs_hushmark::plugin", "w {}", 2);
  log_info("client::session", "session {}: {}", 1, "Active");
  EXPECT_TRUE(host_->log_contains(LOG_ERROR, "[Hushmark] e 1"));
  EXPECT_TRUE(host_->log_contains(LOG_WARNING, "[Hushmark] w 2"));
  EXPECT_TRUE(host_->log_contains(LOG_INFO, "[Hushmark] session 1: Active"));
  EXPECT_EQ(ours().size(), 3u);
}

// At level 3 both calls are dropped. At 5 both pass and arrive as LOG_DEBUG, so two lines are
// expected in total, which also proves that the hidden ones were not kept back and written later.
TEST_F(ObsLoggerTest, DebugAndTracePassOnlyAboveInfoAndMapToDebug) {
  log_debug("client::session", "hidden debug");
  log_trace("client::session", "hidden trace");
  EXPECT_TRUE(ours().empty());
  log::set_max_level(5);
  log_debug("client::session", "shown debug");
  log_trace("dsp", "shown trace");
  EXPECT_TRUE(host_->log_contains(LOG_DEBUG, "[Hushmark] shown debug"));
  EXPECT_TRUE(host_->log_contains(LOG_DEBUG, "[Hushmark] shown trace"));
  EXPECT_EQ(ours().size(), 2u);
}

// Case tables name their cases: a failing case shows up under its own name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

struct TargetCase {
  const char* name;
  const char* target;
  bool passes;
};

class Targets : public ObsLoggerTest, public ::testing::WithParamInterface<TargetCase> {};

// A plain prefix test on the target text: only the module's own targets reach OBS.
TEST_P(Targets, OnlyTheModulesOwnPass) {
  // Logged as an error, so that the level limit cannot be the reason a line is missing: only the
  // target decides.
  log_error(GetParam().target, "from {}", GetParam().target);
  EXPECT_EQ(ours().size(), GetParam().passes ? 1u : 0u);
}

// The match is case-sensitive, starts at the first character and needs no module boundary after
// the prefix. So "Client" and "xdsp" fail, while "clientele" passes just as "client::session"
// does.
INSTANTIATE_TEST_SUITE_P(ObsLogger, Targets,
                         ::testing::Values(TargetCase{"Platform", "platform", false},
                                           TargetCase{"BoostAsio", "boost::asio", false},
                                           TargetCase{"Empty", "", false},
                                           TargetCase{"Hushmark", "hushmark", false},
                                           TargetCase{"CapitalClient", "Client", false},
                                           TargetCase{"DspInside", "xdsp", false},
                                           TargetCase{"ClientPrefix", "clientele", true},
                                           TargetCase{"DspModule", "dsp::censor", true},
                                           TargetCase{"ModulePrefix", "obs_hushmark_x", true},
                                           TargetCase{"SessionModule", "client::session", true}),
                         case_name<TargetCase>);

struct LevelCase {
  const char* name;
  log::Level level;
  int obs_level;
};

class Levels : public ObsLoggerTest, public ::testing::WithParamInterface<LevelCase> {};

// Checks the mapping twice, by calling the function and by sending a line through the logger. The
// level has to be 5 for the second half, or the Debug and Trace lines would be dropped before
// reaching OBS.
TEST_P(Levels, MapToTheirObsLevel) {
  EXPECT_EQ(obs_log_level(GetParam().level), GetParam().obs_level);
  log::set_max_level(5);
  log::write(GetParam().level, "obs_hushmark", "at {}", GetParam().name);
  EXPECT_TRUE(
      host_->log_contains(GetParam().obs_level, std::string("[Hushmark] at ") + GetParam().name));
  EXPECT_EQ(ours().size(), 1u);
}

// The OBS levels are written as numbers, so the mapping is held to the values themselves. Debug
// and Trace share 400, as OBS has no finer level than debug.
INSTANTIATE_TEST_SUITE_P(ObsLogger, Levels,
                         ::testing::Values(LevelCase{"Error", log::Level::Error, 100},
                                           LevelCase{"Warn", log::Level::Warn, 200},
                                           LevelCase{"Info", log::Level::Info, 300},
                                           LevelCase{"Debug", log::Level::Debug, 400},
                                           LevelCase{"Trace", log::Level::Trace, 400}),
                         case_name<LevelCase>);

// OBS logging takes a printf-style format, so a message passed as the format itself would have its
// %s and %n acted on. The text must arrive with its percent signs intact.
TEST_F(ObsLoggerTest, MessagesAreNeverReadAsFormatsAndLoseTheirNuls) {
  log_info("obs_hushmark", "{}", std::string("100% %s %n %d"));
  // The explicit length of 4 keeps both NULs in the string; without it construction would stop
  // after "x". With the NULs dropped, "a" + "xy" + "b" gives "axyb".
  log_info("obs_hushmark", "a{}b", std::string("x\0y\0", 4));
  EXPECT_TRUE(host_->log_contains(LOG_INFO, "[Hushmark] 100% %s %n %d"));
  EXPECT_TRUE(host_->log_contains(LOG_INFO, "[Hushmark] axyb"));
}

TEST_F(ObsLoggerTest, ASecondInstallKeepsLoggerAndLevel) {
  log::Logger* first = log::current_logger();
  ASSERT_NE(first, nullptr);
  // Level 2 differs from the 3 that a first install sets, so an install that reset the level would
  // be noticed, both in the value and by the info line getting through.
  log::set_max_level(2);
  install_obs_logger();
  EXPECT_EQ(log::current_logger(), first);
  EXPECT_EQ(log::max_level(), 2);
  log_info("obs_hushmark", "not at warn level");
  EXPECT_TRUE(ours().empty());
}

// The first installs of a process racing each other, in a process where nothing has installed a
// logger yet. Every install returns only once the one logger is in place. Exits with 0 when all
// is well.
[[noreturn]] void race_first_installs() {
  // Exit codes tell the failures apart: 2 means the process was not fresh, 3 that some thread saw
  // no logger or a different one, 4 that the level did not end at 3.
  if (log::current_logger() != nullptr || log::max_level() != 0) std::_Exit(2);
  constexpr int kThreads = 8;
  std::atomic<bool> go{false};
  std::array<log::Logger*, kThreads> seen{};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&go, &seen, i] {
      // The threads spin here until all have been started, so that their installs overlap instead
      // of running one after another as the threads are created.
      while (!go.load()) {
      }
      install_obs_logger();
      // Each thread writes only its own slot, and the slots are read after every join, so the
      // array needs no lock. Reading the logger right after the install checks that the losers of
      // the race also waited for it.
      seen[i] = log::current_logger();
    });
  go = true;
  for (auto& t : threads) t.join();
  for (log::Logger* logger : seen)
    if (logger == nullptr || logger != seen[0]) std::_Exit(3);
  std::_Exit(log::max_level() == 3 ? 0 : 4);
}

// The threadsafe death-test style runs the body in this binary started afresh for the one test.
TEST(ObsLoggerInstall, FirstInstallsRacingFromManyThreadsAllReturnWithTheOneLogger) {
  // The style must be set before EXPECT_EXIT runs. A plain fork would inherit a logger installed
  // by earlier tests, and the body would then exit with 2.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(race_first_installs(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ObsLoggerTest, GuardedCallReturnsTheNeutralValueAndLogsOnce) {
  const int value = guarded_call([]() -> int { throw std::runtime_error("boom"); }, -7);
  EXPECT_EQ(value, -7);
  EXPECT_EQ(guarded_call([] { return 5; }, -7), 5);
  // A thrown int is no std::exception, so this covers the catching of arbitrary types, here in the
  // form without a fallback value.
  guarded_call([] { throw 42; });
  const auto lines = ours();
  // Two of the three calls throw, so two lines are expected. The text is fixed: "boom" does not
  // appear in it.
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.level, LOG_ERROR);
    EXPECT_EQ(line.text, "[Hushmark] internal error in a filter callback");
  }
}

// Level 0 silences errors too, but the exception must still be caught and the fallback returned.
TEST_F(ObsLoggerTest, GuardedCallLogsNothingAtLevelZero) {
  log::set_max_level(0);
  EXPECT_FALSE(guarded_call([]() -> bool { throw std::logic_error("x"); }, false));
  EXPECT_TRUE(ours().empty());
}

}  // namespace
}  // namespace hushmark::obs
