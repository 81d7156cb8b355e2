// A Text message from the live service. Any text is read or refused with a positioned error and
// never crashes; a text that reads gives the same event whether mapped from the text or from the
// message read, and refusal reasons always have their display text.

#include "client/connection/server_message.hpp"
#include "client/connection/live_event.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/json_error_text.hpp"

using namespace hushmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  auto message = client::ServerMessage::read(text);
  const auto event = client::map_server_message(text);
  if (!message) {
    fuzz::check(fuzz::is_json_error_text(to_string(message.error())),
                "a refused message's error gives its place");
    fuzz::check(!event, "an unreadable message carries no event");
    return 0;
  }
  fuzz::check(client::live_event_from(*message) == event,
              "mapping the text and mapping the message read give the same event");
  if (event) {
    if (const auto* refused = std::get_if<client::LiveEvent::Refused>(&event->event)) {
      fuzz::check(!to_string(refused->reason).empty(), "a refusal has a display text");
    }
  }
  return 0;
}
