/*
 * Checks that log records are filtered by a maximum level before they reach the logger. The logger
 * and the level are process-wide, so the tests set them on entry.
 */
#include "client/core/log.hpp"

#include <gtest/gtest.h>

#include "tests/support/capture_log.hpp"

namespace hushmark {
namespace {

TEST(LogFacade, FormatsOnlyRecordsThatPassTheMaximumLevel) {
  // At level 3 an info record passes and a debug record does not.
  testing::CaptureLog capture(3);
  log_info("client::auth", "signed in as {}", "a@b.c");
  log_debug("client::auth", "hidden {}", 1);
  auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Info);
  EXPECT_EQ(records[0].target, "client::auth");
  EXPECT_EQ(records[0].message, "signed in as a@b.c");
}

TEST(LogFacade, NoLoggerDropsEverything) {
  log::set_logger(nullptr);
  log::set_max_level(5);
  log_error("client", "nobody hears {}", 42);  // must not crash
  EXPECT_EQ(log::current_logger(), nullptr);
  // Puts the global level back down, since it would otherwise stay at 5 for later tests.
  log::set_max_level(0);
}

TEST(LogFacade, LevelZeroLetsNothingThrough) {
  testing::CaptureLog capture(0);
  log_error("client", "x");
  EXPECT_TRUE(capture.records().empty());
}

}  // namespace
}  // namespace hushmark
