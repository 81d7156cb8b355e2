// The authentication message byte for byte: key order, keys left out, string escapes.

#include "client/connection/auth_message.hpp"

#include <gtest/gtest.h>

namespace hushmark::client {
namespace {

// The starting point for the cases below, which change only the fields they are about. The sample
// rate is not set here, yet 16000 appears in the expected texts, so it comes from the message
// itself.
AuthMessage minimal() {
  AuthMessage m;
  m.token = "t0k";
  m.language = "ru";
  m.preset = "forbidden";
  m.device_id = "dev-1";
  return m;
}

// The expected JSON is written out by hand, not built with the code under test, so that a change
// in order or spacing shows up.
struct AuthCase {
  const char* name;
  AuthMessage message;
  std::string json;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name instead of the raw
// contents of the struct.
void PrintTo(const AuthCase& c, std::ostream* os) {
  *os << c.name;
}

// Empty lists and empty versions lose their keys, but video_sync_enabled is written even when
// false.
AuthCase bare() {
  return {"NoListsNoVersionsNoVideo", minimal(),
          R"({"type":"auth","token":"t0k","language":"ru","preset":"forbidden",)"
          R"("sample_rate":16000,"device_id":"dev-1","video_sync_enabled":false})"};
}

// The one case with all the optional keys present, so it fixes their order relative to each other
// and to the required ones.
AuthCase full() {
  AuthMessage m = minimal();
  m.custom_words = {"a", "b"};
  m.custom_whitelist = {"c"};
  m.plugin_version = "1.1.3";
  m.obs_version = "29.0.2";
  m.video_sync_enabled = true;
  m.video_sync_delay_ms = 350;
  return {"EveryKey", m,
          R"({"type":"auth","token":"t0k","language":"ru","preset":"forbidden",)"
          R"("sample_rate":16000,"device_id":"dev-1","custom_words":["a","b"],)"
          R"("custom_whitelist":["c"],"plugin_version":"1.1.3","obs_version":"29.0.2",)"
          R"("video_sync_enabled":true,"video_sync_delay_ms":350})"};
}

// The two lists are left out independently: custom_whitelist appears although custom_words is
// empty.
AuthCase without_obs_version() {
  AuthMessage m = minimal();
  m.custom_whitelist = {"ok"};
  m.plugin_version = "1.1.3";
  return {"EmptyObsVersionLeftOut", m,
          R"({"type":"auth","token":"t0k","language":"ru","preset":"forbidden",)"
          R"("sample_rate":16000,"device_id":"dev-1","custom_whitelist":["ok"],)"
          R"("plugin_version":"1.1.3","video_sync_enabled":false})"};
}

// The counterpart of the case before: the other list and the other version are present alone.
AuthCase only_obs_version() {
  AuthMessage m = minimal();
  m.custom_words = {"x"};
  m.obs_version = "30.1.0";
  return {"EmptyModuleVersionLeftOut", m,
          R"({"type":"auth","token":"t0k","language":"ru","preset":"forbidden",)"
          R"("sample_rate":16000,"device_id":"dev-1","custom_words":["x"],)"
          R"("obs_version":"30.1.0","video_sync_enabled":false})"};
}

// The delay key depends on the flag, not on the number, so a delay of zero is still sent.
AuthCase video_without_delay() {
  AuthMessage m = minimal();
  m.video_sync_enabled = true;
  m.video_sync_delay_ms = 0;
  return {"VideoSyncWithZeroDelayStillWritesIt", m,
          R"({"type":"auth","token":"t0k","language":"ru","preset":"forbidden",)"
          R"("sample_rate":16000,"device_id":"dev-1","video_sync_enabled":true,)"
          R"("video_sync_delay_ms":0})"};
}

// With the flag off, even a delay of 900 is dropped.
AuthCase delay_without_video() {
  AuthMessage m = minimal();
  m.video_sync_delay_ms = 900;
  return {"DelayWithoutVideoSyncLeftOut", m,
          R"({"type":"auth","token":"t0k","language":"ru","preset":"forbidden",)"
          R"("sample_rate":16000,"device_id":"dev-1","video_sync_enabled":false})"};
}

// The largest 32-bit unsigned value, 2^32 - 1. Passing through a signed 32-bit number on the way
// to the text would turn it into -1.
AuthCase largest_delay() {
  AuthMessage m = minimal();
  m.video_sync_enabled = true;
  m.video_sync_delay_ms = 4294967295u;
  return {"LargestDelay", m,
          R"({"type":"auth","token":"t0k","language":"ru","preset":"forbidden",)"
          R"("sample_rate":16000,"device_id":"dev-1","video_sync_enabled":true,)"
          R"("video_sync_delay_ms":4294967295})"};
}

// In the raw literals \n and \" are two characters each, just as they appear in the JSON. The
// UTF-8 bytes stand in an ordinary literal between them, because a raw literal would keep \xd0 as
// four characters. The slash is not escaped.
AuthCase escaped_words() {
  AuthMessage m = minimal();
  m.custom_words = {"say \"hi\"", "line\nbreak", "back\\slash", "a/b", "\xd0\xbc\xd0\xb0\xd1\x82"};
  return {"QuotesLineBreaksBackslashesEscapedSlashAndCyrillicAsTheyAre", m,
          R"({"type":"auth","token":"t0k","language":"ru","preset":"forbidden",)"
          R"("sample_rate":16000,"device_id":"dev-1",)"
          R"("custom_words":["say \"hi\"","line\nbreak","back\\slash","a/b",")"
          "\xd0\xbc\xd0\xb0\xd1\x82"
          R"("],"video_sync_enabled":false})"};
}

AuthCase control_characters() {
  AuthMessage m = minimal();
  m.custom_words = {std::string("\b\t\n\f\r", 5), std::string("\x00\x01\x0b\x1f\x7f", 5),
                    "\xc2\x85"};
  return {"ControlCharactersShortOrLowerCaseHexDeleteAndC1AsTheyAre", m,
          R"({"type":"auth","token":"t0k","language":"ru","preset":"forbidden",)"
          R"("sample_rate":16000,"device_id":"dev-1",)"
          R"("custom_words":["\b\t\n\f\r","\u0000\u0001\u000b\u001f)"
          "\x7f"
          R"(",")"
          "\xc2\x85"
          R"("],"video_sync_enabled":false})"};
}

// Puts a character that needs escaping into the four required texts and both versions, so a field
// written without the escaping step would break its case.
AuthCase escaped_other_texts() {
  AuthMessage m = minimal();
  m.token = "a\"b";
  m.language = "e\\n";
  m.preset = "p\tq";
  m.device_id = "d\x02";
  m.plugin_version = "1\n";
  m.obs_version = "\"";
  return {"EveryTextIsEscaped", m,
          R"({"type":"auth","token":"a\"b","language":"e\\n","preset":"p\tq",)"
          R"("sample_rate":16000,"device_id":"d\u0002","plugin_version":"1\n",)"
          R"("obs_version":"\"","video_sync_enabled":false})"};
}

// Whether the key is written depends on the list being empty, not on its words: one empty word
// still gives [""].
AuthCase empty_texts_in_lists() {
  AuthMessage m = minimal();
  m.custom_words = {""};
  m.custom_whitelist = {"", ""};
  return {"EmptyWordsInANonEmptyListAreKept", m,
          R"({"type":"auth","token":"t0k","language":"ru","preset":"forbidden",)"
          R"("sample_rate":16000,"device_id":"dev-1","custom_words":[""],)"
          R"("custom_whitelist":["",""],"video_sync_enabled":false})"};
}

class AuthMessageJson : public ::testing::TestWithParam<AuthCase> {};

TEST_P(AuthMessageJson, ExactBytes) {
  // Whole strings are compared, so spacing, key order and letter case in the escapes matter too.
  EXPECT_EQ(GetParam().message.to_json(), GetParam().json);
}

// The last argument turns the case name into the test name, so names have to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Writer, AuthMessageJson,
                         ::testing::Values(bare(), full(), without_obs_version(),
                                           only_obs_version(), video_without_delay(),
                                           delay_without_video(), largest_delay(), escaped_words(),
                                           control_characters(), escaped_other_texts(),
                                           empty_texts_in_lists()),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Shows how a session's settings map onto the message: allowed_words becomes custom_whitelist,
// has_video_source switches video sync on, and video_delay_ms becomes its delay.
TEST(AuthMessage, TakesTheSessionsSettingsAndTheSharedTexts) {
  SessionConfig config;
  config.language = "en";
  config.preset = "all";
  config.custom_words = {"one", "two"};
  config.allowed_words = {"three"};
  config.video_delay_ms = 1200;
  config.has_video_source = true;
  // Has no counterpart in the message, so setting it must leave the result unchanged.
  config.always_active = true;

  const AuthMessage m = AuthMessage::for_session(config, "tok", "dev", "1.1.3", "29.0.2");
  AuthMessage expected;
  expected.token = "tok";
  expected.language = "en";
  expected.preset = "all";
  expected.device_id = "dev";
  expected.custom_words = {"one", "two"};
  expected.custom_whitelist = {"three"};
  expected.plugin_version = "1.1.3";
  expected.obs_version = "29.0.2";
  expected.video_sync_enabled = true;
  expected.video_sync_delay_ms = 1200;
  // Compares the fields first, so a wrong mapping is told apart from a fault in writing the JSON.
  EXPECT_EQ(m, expected);
  EXPECT_EQ(m.to_json(),
            R"({"type":"auth","token":"tok","language":"en","preset":"all","sample_rate":16000,)"
            R"("device_id":"dev","custom_words":["one","two"],"custom_whitelist":["three"],)"
            R"("plugin_version":"1.1.3","obs_version":"29.0.2","video_sync_enabled":true,)"
            R"("video_sync_delay_ms":1200})");
}

// A default SessionConfig supplies "ru" and "forbidden", no words and no video source; the empty
// last argument drops obs_version.
TEST(AuthMessage, ASessionWithoutWordsOrVideoSendsTheShortForm) {
  const AuthMessage m = AuthMessage::for_session(SessionConfig{}, "tok", "dev", "1.1.3", "");
  EXPECT_EQ(m.to_json(), R"({"type":"auth","token":"tok","language":"ru","preset":"forbidden",)"
                         R"("sample_rate":16000,"device_id":"dev","plugin_version":"1.1.3",)"
                         R"("video_sync_enabled":false})");
}

}  // namespace
}  // namespace hushmark::client
