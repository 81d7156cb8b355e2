// Signing in from the filter's properties with a device code that the user confirms in the
// browser (a stand-in that confirms it with the loopback service), then the session goes live
// and the source's audio comes out delayed by the configured delay.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/obs/module_fixture.hpp"
#include "tests/obs/obs_host.hpp"
#include "tests/support/temp_dir.hpp"

namespace hushmark::testing {
namespace {

// This program starts with nothing saved: its test signs in.
[[maybe_unused]] const bool g_signs_in = [] {
  ModuleTest::stored_session_ = false;
  return true;
}();

bool has_property(obs_source_t* filter, const char* name) {
  obs_properties_t* props = obs_source_properties(filter);
  const bool found = props != nullptr && obs_properties_get(props, name) != nullptr;
  obs_properties_destroy(props);
  return found;
}

bool click(obs_source_t* filter, const char* name) {
  obs_properties_t* props = obs_source_properties(filter);
  obs_property_t* button = props == nullptr ? nullptr : obs_properties_get(props, name);
  if (button != nullptr) obs_property_button_clicked(button, filter);
  obs_properties_destroy(props);
  return button != nullptr;
}

class ModuleSignIn : public ModuleTest {};

TEST_F(ModuleSignIn, ADeviceCodeConfirmedInTheBrowserSignsInAndTheAudioGoesThroughDelayed) {
  constexpr double kDelay = 2.5;
  const std::uint64_t delay = 120000;
  auto source = make_source({.delay_secs = kDelay});
  ASSERT_TRUE(source);
  // Once the saved session has been looked for (there is none), the account offers sign-in.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!has_property(source->filter(), "sign_in") && std::chrono::steady_clock::now() < until)
    source->push_in_real_time(4800);
  ASSERT_TRUE(click(source->filter(), "sign_in")) << "no sign_in button in the properties";

  // The device poll comes every 3 s: the browser confirms the code, the next poll signs in.
  auto live = push_until_live(*source, 1, 20s);
  ASSERT_TRUE(live);
  EXPECT_TRUE(account().confirmed());
  EXPECT_GE(account().device_polls(), 1u);
  // The token the poll handed over was exchanged for an access token, and the one that
  // exchange gave back is what the session file keeps.
  const auto refreshes = account().http().requests_to("POST", "/api/v1/auth/refresh");
  ASSERT_FALSE(refreshes.empty());
  EXPECT_NE(refreshes.front().body.find(LoopbackAccount::kSignedInRefreshToken), std::string::npos);
  auto saved = read_text_file(account().session_file());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, std::string(R"({"refresh_token":")") + LoopbackAccount::kRotatedRefreshToken +
                        R"(","email":")" + kLoopbackEmail + R"("})");
  EXPECT_TRUE(has_property(source->filter(), "sign_out"));

  source->push_in_real_time(delay + 24000);
  EXPECT_EQ(compare_with_delayed_input(*source, delay, 0, source->input_frames()), "");
  const auto streams = account().words().streams();
  ASSERT_FALSE(streams.empty());
  EXPECT_NE(streams.back().auth_message.find(R"("type":"auth")"), std::string::npos);
  // No token reaches the log.
  for (const auto& line : ObsHost::get().log()) {
    EXPECT_EQ(line.text.find(LoopbackAccount::kSignedInRefreshToken), std::string::npos)
        << line.text;
    EXPECT_EQ(line.text.find(LoopbackAccount::kRotatedRefreshToken), std::string::npos)
        << line.text;
  }
}

}  // namespace
}  // namespace hushmark::testing
