// The saved session as read back from a store. Any text is read or refused with a positioned
// error; what is read agrees with Boost.JSON's document of the same text, and is saved and read
// again unchanged. A well-formed object with both keys once, as texts, is read.

#include "client/auth/stored_session.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/json_dom.hpp"
#include "fuzz/json_error_text.hpp"

using namespace hushmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto session = client::read_stored_session(text);
  const auto document = fuzz::parse_document(text);
  const boost::json::object* object = document ? document->if_object() : nullptr;
  const auto text_at = [&](std::string_view key) -> const boost::json::string* {
    const boost::json::value* value = object ? object->if_contains(key) : nullptr;
    return value ? value->if_string() : nullptr;
  };
  const boost::json::string* refresh_token = text_at("refresh_token");
  const boost::json::string* email = text_at("email");
  if (!session) {
    fuzz::check(fuzz::is_json_error_text(to_string(session.error())),
                "a refused text's error gives its place");
    fuzz::check(session.error().line >= 1, "error lines count from 1");
    // Boost.JSON's document keeps one of a key given twice, so the comparison holds only where
    // each key can be written once: no escapes, and its quoted name once in the text.
    const auto once = [&](std::string_view quoted) {
      const std::size_t first = text.find(quoted);
      return first != text.npos && text.find(quoted, first + 1) == text.npos;
    };
    const bool each_key_once =
        text.find('\\') == text.npos && once("\"refresh_token\"") && once("\"email\"");
    fuzz::check(!(refresh_token && email && each_key_once),
                "a well-formed session with each key once, as texts, is read");
    return 0;
  }
  fuzz::check(refresh_token && *refresh_token == session->refresh_token && email &&
                  *email == session->email,
              "an accepted session is what the document holds");
  const auto reread = client::read_stored_session(client::serialize_stored_session(*session));
  fuzz::check(reread && *reread == *session, "a session read is saved and read again unchanged");
  return 0;
}
